#include "app/PictureView.h"

#include <QImage>
#include <QPainter>

namespace qs {

PictureView::PictureView(const PictureExchange& pictures, QWidget* parent)
    : QWidget(parent), pictures_(pictures) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
}

void PaintPicture(QPainter& painter, const QRect& area, const HostPicture& picture) {
  painter.fillRect(area, Qt::black);
  if (picture.width() == 0 || picture.height() == 0) return;
  // 0x00RRGGBB pixels: the RGB32 layout, whose top byte Qt does not look at.
  const QImage image(reinterpret_cast<const uchar*>(picture.pixels().data()), picture.width(),
                     picture.height(), picture.width() * 4, QImage::Format_RGB32);
  painter.drawImage(area.topLeft(), image);
}

void PictureView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  PaintPicture(painter, rect(), pictures_.front());
}

}  // namespace qs
