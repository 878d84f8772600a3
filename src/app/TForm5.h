#pragma once

#include <QDialog>

namespace qs {

// The About window: caption "About Quillspark", the program's name and version, and "OK".
class TForm5 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm5(QWidget* parent = nullptr);

 public slots:
  // "OK": hides the window.
  void Button1Click();
};

}  // namespace qs
