// quillspark: the desktop program.
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <filesystem>
#include <string>

#include "app/FatalError.h"
#include "app/TForm1.h"
#include "core/settings/Settings.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(qs::kProgramTitle));

  bool bench_mode = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "-bench") bench_mode = true;
  }

  const std::filesystem::path program_directory =
      QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
  qs::Settings settings;
  if (!settings.Load(program_directory / qs::kSettingsFileName)) {
    qs::ShowFatalError(qs::kSettingsMissingMessage);
    return 1;
  }

  qs::TForm1 form(program_directory, settings);
  std::string error;
  if (!form.Start(bench_mode, error)) {
    qs::ShowFatalError(error);
    return 1;
  }
  form.show();
  return QApplication::exec();
}
