#include "app/PictureView.h"

#include <QImage>
#include <QPainter>

namespace qs {

PictureView::PictureView(const PictureExchange& pictures, QWidget* parent)
    : QWidget(parent), pictures_(pictures) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
}

void PictureView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  const HostPicture& picture = pictures_.front();
  if (picture.width() == 0 || picture.height() == 0) return;
  // 0x00RRGGBB pixels: the RGB32 layout, whose top byte Qt does not look at.
  const QImage image(reinterpret_cast<const uchar*>(picture.pixels().data()), picture.width(),
                     picture.height(), picture.width() * 4, QImage::Format_RGB32);
  painter.drawImage(0, 0, image);
}

}  // namespace qs
