#pragma once

#include <QWidget>

#include "app/TMyThread.h"

namespace qs {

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
