#include "app/GlPictureView.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWindow>
#include <QSurfaceFormat>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace qs {
namespace {

// One quad from the corners (0,0)-(1,1) placed by `rect` (left, top, width, height in clip
// coordinates, height negative: the picture's first row is at the top), sampling the picture
// texel for pixel. The host pixels' bytes lie in memory as blue, green, red, unused: uploaded
// as BGRA they are what the fragment returns as it stands (a plain texture copy, which
// software renderers run fastest); where only RGBA uploads exist the fragment turns them round.
constexpr char kVertexShader[] = R"(
attribute vec2 corner;
uniform vec4 rect;
varying vec2 texel;
void main() {
  texel = corner;
  gl_Position = vec4(rect.xy + corner * rect.zw, 0.0, 1.0);
}
)";
constexpr char kFragmentShader[] = R"(
#ifdef GL_ES
precision highp float;
#endif
uniform sampler2D picture;
varying vec2 texel;
void main() { gl_FragColor = texture2D(picture, texel)PIXEL_ORDER; }
)";
constexpr GLfloat kCorners[] = {0, 0, 1, 0, 0, 1, 1, 1};

}  // namespace

// The native GL window inside the control. It takes neither the keyboard (the keys belong to
// the main window) nor the mouse (clicks reach the control below it).
class GlPictureWindow : public QOpenGLWindow, private QOpenGLFunctions {
 public:
  explicit GlPictureWindow(GlPictureView& view) : view_(view) {
    setFlags(flags() | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
  }
  ~GlPictureWindow() override {
    if (context() == nullptr || !context()->isValid()) return;
    makeCurrent();
    program_.reset();
    if (texture_ != 0) glDeleteTextures(1, &texture_);
    doneCurrent();
  }

  void UploadAll() { upload_all_ = true; }
  void Upload(const std::vector<RowSpan>& rows) {
    // While the window is not shown, pictures pile up: past a screenful, the whole picture.
    if (pending_.size() + rows.size() > kMaxPending) {
      upload_all_ = true;
      pending_.clear();
      return;
    }
    pending_.insert(pending_.end(), rows.begin(), rows.end());
  }

 protected:
  void initializeGL() override {
    if (context() == nullptr || !context()->isValid()) {
      view_.SetupFailed();
      return;
    }
    initializeOpenGLFunctions();
    QOpenGLContext* gl = context();
    es_ = gl->isOpenGLES();
    bgra_ = !es_ || gl->hasExtension("GL_EXT_texture_format_BGRA8888");
    QByteArray fragment(kFragmentShader);
    fragment.replace("PIXEL_ORDER", bgra_ ? "" : ".bgra");
    program_ = std::make_unique<QOpenGLShaderProgram>();
    if (!program_->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader) ||
        !program_->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment) ||
        !program_->link()) {
      program_.reset();
      view_.SetupFailed();
      return;
    }
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Each host pixel one texel: nearest sampling keeps them sharp when full screen enlarges.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  }

  void paintGL() override {
    const qreal ratio = devicePixelRatio();
    const QSize device_size = size() * ratio;
    glViewport(0, 0, device_size.width(), device_size.height());
    const HostPicture& picture = view_.pictures_.front().pixels;
    const QSize picture_size(picture.width(), picture.height());
    const QRect target =
        PictureRect(QRect(QPoint(0, 0), device_size), picture_size, view_.placement_);
    // The black around the picture (the uncovered window is cleared, the picture drawn over).
    if (!target.contains(QRect(QPoint(0, 0), device_size))) {
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    if (program_ == nullptr || picture_size.isEmpty()) return;
    UploadPicture(picture);
    program_->bind();
    program_->setUniformValue("picture", 0);
    const float w = static_cast<float>(device_size.width());
    const float h = static_cast<float>(device_size.height());
    program_->setUniformValue("rect", -1.0f + 2.0f * static_cast<float>(target.x()) / w,
                              1.0f - 2.0f * static_cast<float>(target.y()) / h,
                              2.0f * static_cast<float>(target.width()) / w,
                              -2.0f * static_cast<float>(target.height()) / h);
    const int corner = program_->attributeLocation("corner");
    program_->enableAttributeArray(corner);
    program_->setAttributeArray(corner, kCorners, 2);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glDisable(GL_BLEND);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    program_->disableAttributeArray(corner);
    program_->release();
  }

 private:
  // The texture takes the rows changed since the last upload (all of them at a new size).
  void UploadPicture(const HostPicture& picture) {
    glBindTexture(GL_TEXTURE_2D, texture_);
    const GLenum order = bgra_ ? kBgra : GL_RGBA;
    const auto rows = [&](int first, int end) {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, picture.width(), end - first, order,
                      GL_UNSIGNED_BYTE, picture.Row(first));
    };
    if (picture.width() != texture_size_.width() || picture.height() != texture_size_.height()) {
      texture_size_ = QSize(picture.width(), picture.height());
      glTexImage2D(GL_TEXTURE_2D, 0, bgra_ && es_ ? kBgra : GL_RGBA, picture.width(),
                   picture.height(), 0, order, GL_UNSIGNED_BYTE, picture.pixels().data());
    } else if (upload_all_) {
      rows(0, picture.height());
    } else {
      for (const RowSpan& span : pending_) {
        const int end = std::min(span.end, picture.height());
        if (span.first < end) rows(span.first, end);
      }
    }
    upload_all_ = false;
    pending_.clear();
  }

  static constexpr size_t kMaxPending = 300;
  static constexpr GLenum kBgra = 0x80E1;  // GL_BGRA (GL_BGRA_EXT in OpenGL ES)

  GlPictureView& view_;
  std::unique_ptr<QOpenGLShaderProgram> program_;
  GLuint texture_ = 0;
  bool es_ = false;
  bool bgra_ = true;  // pictures uploaded in their own byte order
  QSize texture_size_;
  bool upload_all_ = true;
  std::vector<RowSpan> pending_;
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

void GlPictureView::Refresh() {
  window_->UploadAll();
  window_->update();
}

void GlPictureView::Refresh(const std::vector<RowSpan>& rows) {
  window_->Upload(rows);
  window_->update();
}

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
