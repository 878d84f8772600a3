#pragma once

#include <QMainWindow>
#include <QString>
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/TMyThread.h"
#include "core/machine/MachineModel.h"
#include "core/media/MediaFile.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsKeys.h"
#include "core/video/DisplayOutput.h"
#include "core/video/Palette.h"

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;

namespace qs {

class GlPictureView;
class OneInstance;
class PictureView;
class RecentFiles;
class TForm2;
class TForm5;

inline constexpr char kProgramTitle[] = "Quillspark v1.10";

// The main window: the picture, the menus and the toolbar. It owns the emulation thread and
// talks to it only through the thread's queue, the model request, the key table and
// suspend/resume; pictures come back through the triple buffer.
class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  // Reads the window's settings from `settings` (the open quillspark.ini, written key by key by
  // the commands) and lays the window out. Nothing runs until Start().
  TForm1(std::filesystem::path program_directory, Settings& settings, QWidget* parent = nullptr);
  ~TForm1() override;

  // The emulator's start-up: builds the machine for the configured model (ROM files from
  // $QUILLSPARK_ROM_DIR, then the program directory), loads "palette.ini" and "keyboard.cfg",
  // and starts the emulation thread. False with the message the program ends with.
  bool Start(bool bench_mode, std::string& error);

  const std::filesystem::path& ProgramDirectory() const { return program_directory_; }
  // The window size 1x, 2x or 3x.
  int SizeState() const { return size_state_; }
  // The client area below the menu: the toolbar when shown, and the picture area.
  QSize ClientSize() const;
  PictureView* picture_view() const { return view_; }
  QToolBar* tool_bar() const { return toolbar_; }
  TMyThread* emulation_thread() const { return thread_.get(); }
  TForm2* form2() const { return form2_; }
  TForm5* form5() const { return form5_; }
  bool paused() const { return paused_; }
  // Pictures taken from the emulation thread so far.
  int pictures_received() const { return pictures_received_; }

  // "Save Screenshot" after its dialog: `filter_index` 1 PNG, 2 BMP, 3 SCR gives the extension
  // added to a name without one; the name's extension chooses the format. False when the file
  // could not be written.
  bool SaveScreenshot(const QString& file_name, int filter_index);

  // How a file reached the window; each way has its own dispatch.
  enum class FileOrigin { kOpenCommand, kDrop, kHistory, kCommandLine };
  // Opens `path` by its extension: a pending open served at the next frame end (the open
  // command and the history list) or at once with the thread parked (drops). Errors are shown
  // in a box titled "ERROR"; the machine then stays as it was.
  void OpenFile(const QString& path, FileOrigin origin);
  // The program's command line (without the program name): file names opened in order, and
  // "-bench". False with the message "Invalid option - " + the parameter for anything else.
  static bool CheckCommandLine(const QStringList& arguments, std::string& error);
  void OpenCommandLine(const QStringList& arguments);
  // "Save snaphot" after its dialog: a name without an extension gets ".z80".
  bool SaveSnapshot(const QString& file_name);
  RecentFiles* recent_files() const { return recent_; }
  // The instance handshake; the window listens for later instances.
  void ListenForInstances(OneInstance* instance);
  bool mouse_locked() const { return mouse_locked_; }
  // The toolbar's tape text: "" without a tape, else its state and block.
  static QString TapeStatusText(const TapeStatus& status);
  QLabel* tape_label() const { return tape_label_; }
  GlPictureView* gl_view() const { return gl_view_; }

  // Why a changed disk is about to leave its drive or lose its chance to be saved.
  enum class DiskQuestion { kEject, kReplace, kModelChange, kExit };
  // Asks whether to save a disk TR-DOS has changed: QMessageBox::Save, Discard or Cancel.
  // Tests replace the question.
  using SaveDiskQuestion = std::function<int(const QString& file, DiskQuestion question)>;
  void set_save_disk_question(SaveDiskQuestion ask) { ask_save_disk_ = std::move(ask); }
  // A disk image into drive 0-3 (A-D), followed by the autoboot the settings ask for unless
  // `autoboot` is false (disks named on the command line); false (after showing the message)
  // when it was not loaded or the user kept the changed disk in the drive.
  bool OpenDisk(const QString& path, int drive, bool autoboot = true);
  QMenu* drive_menu(int drive) const { return drive_menus_[static_cast<size_t>(drive)]; }
  // "IDE hard disk" (NEV1024): the image and the identification file chosen in its dialogs.
  // Each is written to [HDD] at once (the image also turns HDD on) and the drive is opened
  // again from the settings; what went wrong is shown.
  void SetHardDiskImage(const QString& path);
  void SetHardDiskIdFile(const QString& path);
  QMenu* hard_disk_menu() const { return hdd_menu_; }

 public slots:
  void MenuItem2Click();
  void SaveSnaphotMenuClick();
  void SaveScreenshotMenuClick();
  void ExitMenuClick();
  void PentagonMenuClick();
  void NEV1024MenuClick();
  void ScorpionMenuClick();
  void Menu16KClick();
  void Menu48KClick();
  void Menu128KClick();
  void Plus2MenuClick();
  void Plus3MenuClick();
  void BW512MenuClick();
  void oneinstanceMenuClick();
  void ShowToolbarMenuClick();
  void video1xClick();
  void video2xClick();
  void video3xClick();
  void Scanlines00MenuClick();
  void Scanlines25MenuClick();
  void Scanlines50MenuClick();
  void Scanlines75MenuClick();
  void Scanlines100MenuClick();
  void MenuPaletteClick();
  void OpenGLMenuClick();
  void LockMouseMenuClick();
  void AboutMenuClick();
  void ResetToolButtonClick();
  void PauseToolButtonClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  // Tab is a Spectrum key here, not a focus change.
  bool focusNextPrevChild(bool /*next*/) override { return false; }

 private slots:
  void OnPictureReady();
 signals:
  // The [SOUND] settings changed (the audio output reopens at a new rate).
  void soundSettingsChanged();

 private slots:
  void OnModelChanged(int family, int sinclair_model);
  void OnWindowChange(int change);
  void OnExitRequested();
  void OnBenchFinished(const QString& report);
  void OnFatalError(const QString& message);
  void OnListWindowButton();
  void DriveLoadClick(int drive);
  void DriveEjectClick(int drive);
  void TRDOSToolButtonClick();
  void ABootMenuClick();
  void TRDOSTrapsMenuClick();
  void CovoxMenuClick();
  void RealSpeedMenuClick();
  void SoundDriveMenuClick();
  void HardDiskImageMenuClick();
  void HardDiskIdMenuClick();
  void HardDiskReadOnlyMenuClick();
  void HardDiskEjectMenuClick();
  void OnNewInstance();
  void UpdateTapeStatus();

 private:
  struct ModelItem {
    const char* caption;
    const char* name;
    Model model;
    void (TForm1::*handler)();
  };
  static const std::array<ModelItem, 8> kModelItems;

  void BuildMenus();
  void BuildDriveMenus(QMenu* file);
  void BuildDiskOptions(QMenu* options);
  void BuildSoundMenu();
  void BuildTapeOptions(QMenu* options);
  void BuildHardDiskMenu(QMenu* options);
  // Reopens the drive from values_.hdd with the thread parked and shows its messages.
  void ApplyHardDisk();
  void UpdateHardDiskMenu();
  void ShowHardDiskMessages(const std::vector<std::string>& messages);
  // At exit: the last writes reach the image; an error is shown before the program ends.
  void FlushHardDisk();
  // True when the drive's disk may go: unchanged, saved, or the changes discarded.
  bool KeepOrSaveDisk(int drive, DiskQuestion question);
  bool KeepOrSaveAllDisks(DiskQuestion question);
  int AskSaveDisk(const QString& file, DiskQuestion question);
  void RefreshDriveCaption(int drive);
  void SetSoundValue(const std::string& key, const std::string& value);
  void ApplySound();
  void BuildToolBar();
  void PlaceWindow();
  void RequestModel(const Model& model);
  void UpdateModelMarks();
  void SetSize(int size);
  void SetScanlines(bool on, int level);
  // A check-mark toggle: inverts `value`, sets the mark and writes the key at once.
  void ToggleSetting(bool& value, QAction* action, const char* section, const char* key);
  void UpdateScanlineMarks();
  // The picture area for the size setting, or 1024 x 786 while the 512 x 192 mode is shown.
  void ApplyPictureArea();
  // Hands the presentation settings to the parked thread and, while paused, redraws.
  void ChangeDisplay();
  void Finish(int exit_code);
  void ReportOpened(const QString& path, MediaOpenResult result);
  // The caption after a loaded file: the program's title, " - " and the file's name.
  void ShowFileInTitle(const QString& file_name);
  // The list window in its "ZIP browser" role, for an archive of several files.
  void ShowZipBrowser(const QString& path, ZipArchive archive);
  void LoadZipEntry(int row);
  void ShowError(const QString& message);
  void SetOpenGL(bool on);
  void UnlockMouse();
  void ConfineMouse();

  std::filesystem::path program_directory_;
  Settings& settings_;
  SettingsValues values_;
  PaletteFile palettes_;
  Palette palette_{};
  DisplayOptions display_;
  int size_state_ = 3;
  Model model_;
  bool paused_ = false;
  bool large_mode_ = false;
  bool closed_ = false;
  int pictures_received_ = 0;
  // Virtual key of each key held, by scan code, so that a key goes up under the code it went
  // down with whatever the modifiers did meanwhile.
  std::map<quint32, int> held_keys_;

  PictureExchange pictures_;
  std::unique_ptr<TMyThread> thread_;

  PictureView* view_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  QToolButton* pause_button_ = nullptr;
  QLabel* tape_label_ = nullptr;
  TapeStatus shown_tape_{};
  TForm2* form2_ = nullptr;
  TForm5* form5_ = nullptr;
  std::array<QAction*, 8> model_actions_{};
  std::array<QAction*, 3> size_actions_{};
  std::array<QAction*, 5> scanline_actions_{};
  QAction* one_instance_action_ = nullptr;
  QAction* show_toolbar_action_ = nullptr;
  QAction* bw512_action_ = nullptr;
  QAction* opengl_action_ = nullptr;
  QMenu* file_menu_ = nullptr;
  QAction* exit_action_ = nullptr;
  RecentFiles* recent_ = nullptr;
  QWidget* area_ = nullptr;  // the client area below the toolbar
  GlPictureView* gl_view_ = nullptr;
  bool mouse_locked_ = false;
  std::optional<ZipArchive> zip_;  // the archive the ZIP browser lists
  QString zip_path_;
  bool exit_pending_ = false;
  int command_line_drive_ = 0;  // the next drive for a disk named on the command line
  std::array<QMenu*, 4> drive_menus_{};
  QAction* autoboot_action_ = nullptr;
  QAction* traps_action_ = nullptr;
  QAction* covox_action_ = nullptr;
  QAction* real_speed_action_ = nullptr;
  QAction* soundrive_action_ = nullptr;
  QMenu* hdd_menu_ = nullptr;
  QAction* hdd_read_only_action_ = nullptr;
  QAction* hdd_eject_action_ = nullptr;
  SaveDiskQuestion ask_save_disk_ = [this](const QString& file, DiskQuestion question) {
    return AskSaveDisk(file, question);
  };
};

}  // namespace qs
