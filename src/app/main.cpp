// quillspark: the desktop program.
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>

#include "app/FatalError.h"
#include "app/OneInstance.h"
#include "app/TForm1.h"
#include "core/settings/Settings.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(qs::kProgramTitle));

  // A running instance learns that a new one starts; with "One Instance" ticked it ends.
  const QString instance_name = qs::OneInstance::DefaultName();
  qs::OneInstance::SignalRunningInstance(instance_name);

  QStringList arguments = QCoreApplication::arguments();
  arguments.removeFirst();
  const bool bench_mode = arguments.contains(QStringLiteral("-bench"));

  const std::filesystem::path program_directory =
      QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
  qs::Settings settings;
  if (!settings.Load(program_directory / qs::kSettingsFileName)) {
    qs::ShowFatalError(qs::kSettingsMissingMessage);
    return 1;
  }
  std::string error;
  if (!qs::TForm1::CheckCommandLine(arguments, error)) {
    qs::ShowFatalError(error);
    return 1;
  }

  qs::TForm1 form(program_directory, settings);
  if (!form.Start(bench_mode, error)) {
    qs::ShowFatalError(error);
    return 1;
  }
  qs::OneInstance instance(instance_name);
  form.ListenForInstances(&instance);
  form.OpenCommandLine(arguments);
  form.show();
  return QApplication::exec();
}
