#include "app/PictureView.h"

#include <QImage>
#include <QPainter>
#include <algorithm>

namespace qs {

PictureView::PictureView(const PictureExchange& pictures, QWidget* parent)
    : QWidget(parent), pictures_(pictures) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
}

void PaintPicture(QPainter& painter, const QRect& area, const HostPicture& picture,
                  PicturePlacement placement) {
  painter.fillRect(area, Qt::black);
  if (picture.width() == 0 || picture.height() == 0) return;
  // 0x00RRGGBB pixels: the RGB32 layout, whose top byte Qt does not look at.
  const QImage image(reinterpret_cast<const uchar*>(picture.pixels().data()), picture.width(),
                     picture.height(), picture.width() * 4, QImage::Format_RGB32);
  if (placement == PicturePlacement::kTopLeft) {
    painter.drawImage(area.topLeft(), image);
    return;
  }
  // Whole factors only, each emulated pixel the same number of host pixels (nearest sampling).
  const int scale =
      std::max(1, std::min(area.width() / picture.width(), area.height() / picture.height()));
  const QSize size(picture.width() * scale, picture.height() * scale);
  const QRect target(area.center() - QPoint(size.width() / 2, size.height() / 2), size);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(target, image);
}

void PictureView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  PaintPicture(painter, rect(), pictures_.front(), placement_);
}

}  // namespace qs
