#pragma once

#include <QWidget>

#include "app/TMyThread.h"

class QPainter;

namespace qs {

// Fills `area` black and draws `picture` at its top-left corner, pixel for pixel.
void PaintPicture(QPainter& painter, const QRect& area, const HostPicture& picture);

// The client area below the toolbar: paints the newest picture of the triple buffer at its
// top-left corner, black around it. It paints the same picture again whenever the window asks
// (while paused, too).
class PictureView : public QWidget {
  Q_OBJECT

 public:
  PictureView(const PictureExchange& pictures, QWidget* parent = nullptr);

  const HostPicture& picture() const { return pictures_.front(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const PictureExchange& pictures_;
};

}  // namespace qs
