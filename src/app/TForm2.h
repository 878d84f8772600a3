#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

namespace qs {

// The list window: a list of names and a "Load" button. The main window uses it as the palette
// chooser (caption "Choose Palette"); the zip browser will use it too.
class TForm2 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent = nullptr);

  QListWidget* ListBox1() const { return list_; }
  QPushButton* Button1() const { return button_; }

 signals:
  // "Load" was clicked; the owner acts according to the caption.
  void Button1Click();

 private:
  QListWidget* list_;
  QPushButton* button_;
};

}  // namespace qs
