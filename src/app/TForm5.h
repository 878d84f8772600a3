#pragma once

#include <QDialog>
#include <QString>

namespace qs {

// The About window: caption "About Quillspark", the program's name and version, and "OK".
class TForm5 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm5(QWidget* parent = nullptr);
  // "Quillspark v1.10 ZX Spectrum Emulator for " and the platform, then the system's name.
  static QString AboutText();

 public slots:
  // "OK": hides the window.
  void Button1Click();
};

}  // namespace qs
