#include "app/TForm2.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qs {

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
  setObjectName("TForm2");
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setObjectName("ListBox1");
  button_ = new QPushButton(QStringLiteral("Load"), this);
  button_->setObjectName("Button1");
  layout->addWidget(list_);
  layout->addWidget(button_);
  resize(300, 320);
  connect(button_, &QPushButton::clicked, this, &TForm2::Button1Click);
  // A double-click (or Enter) on a row does what "Load" does.
  connect(list_, &QListWidget::itemActivated, this, &TForm2::Button1Click);
}

}  // namespace qs
