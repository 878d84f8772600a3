#include "app/GlPictureView.h"

#include <QOpenGLContext>
#include <QPainter>
#include <QSurfaceFormat>

#include "app/PictureView.h"

namespace qs {

GlPictureView::GlPictureView(const PictureExchange& pictures, bool vsync, QWidget* parent)
    : QOpenGLWidget(parent), pictures_(pictures) {
  setObjectName("OpenGLControl1");
  setFixedSize(kWidth, kHeight);
  setFocusPolicy(Qt::NoFocus);
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  // Without vsync a swap never waits for the vertical retrace.
  format.setSwapInterval(vsync ? 1 : 0);
  setFormat(format);
}

void GlPictureView::initializeGL() {
  if (context() == nullptr || !context()->isValid()) {
    usable_ = false;
    emit setupFailed(QStringLiteral("GL_ARB_pixel_buffer_object not supported"));
  }
}

void GlPictureView::paintGL() {
  // Qt's OpenGL paint engine uploads the picture into a texture and draws one quad with it.
  QPainter painter(this);
  PaintPicture(painter, rect(), pictures_.front());
}

}  // namespace qs
