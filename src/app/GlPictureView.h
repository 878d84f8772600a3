#pragma once

#include <QOpenGLWidget>

#include "app/TMyThread.h"

namespace qs {

// The OpenGL presentation path: the newest picture of the triple buffer drawn by the GPU into a
// control of 1104 x 900 at every window size (the window clips what it does not show). The
// picture sits at the control's top-left corner, one texel per pixel, black around it. Drawing
// happens in the window thread only, so one thread owns the GL context.
class GlPictureView : public QOpenGLWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 1104;
  static constexpr int kHeight = 900;

  GlPictureView(const PictureExchange& pictures, bool vsync, QWidget* parent = nullptr);

  // False once the context could not be created (no OpenGL on this display).
  bool usable() const { return usable_; }

 signals:
  // The context could not be set up; `message` is the text to show.
  void setupFailed(const QString& message);

 protected:
  void initializeGL() override;
  void paintGL() override;

 private:
  const PictureExchange& pictures_;
  bool usable_ = true;
};

}  // namespace qs
