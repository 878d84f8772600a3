#include "app/GlPictureView.h"

#include <QOpenGLContext>
#include <QOpenGLWindow>
#include <QPainter>
#include <QSurfaceFormat>
#include <QVBoxLayout>

namespace qs {

// The native GL window inside the control. It takes neither the keyboard (the keys belong to
// the main window) nor the mouse (clicks reach the control below it).
class GlPictureWindow : public QOpenGLWindow {
 public:
  explicit GlPictureWindow(GlPictureView& view) : view_(view) {
    setFlags(flags() | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
  }

 protected:
  void initializeGL() override {
    if (context() == nullptr || !context()->isValid()) view_.SetupFailed();
  }
  void paintGL() override {
    // Qt's OpenGL paint engine uploads the picture into a texture and draws one quad with it.
    QPainter painter(this);
    PaintPicture(painter, QRect(QPoint(0, 0), size()), view_.pictures_.front(), view_.placement_);
  }

 private:
  GlPictureView& view_;
};

GlPictureView::GlPictureView(const PictureExchange& pictures, bool vsync, QWidget* parent)
    : QWidget(parent), pictures_(pictures) {
  setObjectName("OpenGLControl1");
  setFixedSize(kWidth, kHeight);
  setFocusPolicy(Qt::NoFocus);
  window_ = new GlPictureWindow(*this);
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  // Without vsync a swap never waits for the vertical retrace.
  format.setSwapInterval(vsync ? 1 : 0);
  window_->setFormat(format);
  container_ = QWidget::createWindowContainer(window_, this);
  container_->setFocusPolicy(Qt::NoFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(container_);
}

// The container owns the window and deletes it with itself.
GlPictureView::~GlPictureView() = default;

void GlPictureView::Refresh() { window_->update(); }

void GlPictureView::SetupFailed() {
  usable_ = false;
  emit setupFailed(QStringLiteral("GL_ARB_pixel_buffer_object not supported"));
}

void GlPictureView::SetFullScreenArea(const QSize& area) {
  const bool full = area.isValid() && !area.isEmpty();
  placement_ = full ? PicturePlacement::kCentredWholeScale : PicturePlacement::kTopLeft;
  setFixedSize(full ? area : QSize(kWidth, kHeight));
  Refresh();
}

QImage GlPictureView::grabFramebuffer() {
  return window_ != nullptr && usable_ ? window_->grabFramebuffer() : QImage();
}

}  // namespace qs
