#pragma once

#include "ish/result.h"
#include "platform/SingleInstance.h"

#include <QMainWindow>
#include <QPointer>
#include <QSizeF>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

class Ish32;
class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;

namespace platform {
class RuntimeError;
}

// The main window is the whole program: its controls are the settings, its private fields the
// state, and its handlers the work. Handlers are spread over one source file per subsystem.
class frmMain : public QMainWindow
{
    Q_OBJECT

public:
    // The window over libish32.so, loaded on the first call.
    explicit frmMain(QWidget *parent = nullptr);
    // The window over `library`, which must outlive it.
    explicit frmMain(Ish32 &library, QWidget *parent = nullptr);
    ~frmMain() override;

    // Controls, named as the design names them (also their objectNames).
    QGroupBox *fraSyori = nullptr;
    std::array<QRadioButton *, 2> optSyori{};
    QLabel *lblInputFile = nullptr;
    QLineEdit *txtInputFile = nullptr;
    QPushButton *cmdBrowseFile = nullptr;
    QLabel *lblOutputFolder = nullptr;
    QLineEdit *txtOutputFolder = nullptr;
    QPushButton *cmdBrowseFolder = nullptr;
    QPushButton *cmdCmdLine = nullptr;
    QPushButton *cmdExcute = nullptr;
    QPushButton *cmdExit = nullptr;
    QLabel *lblOption = nullptr;
    QCheckBox *chkEscape = nullptr;
    QLabel *lblTitleLine = nullptr;
    QLineEdit *txtTitleLine = nullptr;
    QCheckBox *chkAppendFile = nullptr;
    QPushButton *cmdAppendFile = nullptr;
    QLineEdit *txtAppendFile = nullptr;
    QGroupBox *fraOS = nullptr;
    std::array<QRadioButton *, 6> optOS{};
    QGroupBox *fraMode = nullptr;
    std::array<QRadioButton *, 4> optMode{};
    QCheckBox *chkClipboard = nullptr;
    QGroupBox *fraSameFile = nullptr;
    std::array<QRadioButton *, 3> optSameFile{};
    QCheckBox *chkDecodeFile = nullptr;
    QGroupBox *fraDecodeFile = nullptr;
    QLabel *lblDecodeFile = nullptr;
    QLineEdit *txtDecodeFile = nullptr;
    QListWidget *lstDecodeFile = nullptr;
    QPushButton *cmdIshView = nullptr;
    std::array<QFrame *, 2> linMenu{};
    QMenu *mnuFile = nullptr;
    std::array<QAction *, 4> mnuFileSelection{};
    QMenu *mnuHelp = nullptr;
    std::array<QAction *, 3> mnuHelpSelection{};

    // Window state that tests and the other windows read.
    std::int16_t formWidth() const { return FormWidth; }
    std::int16_t formHeight() const { return FormHeight; }
    std::int16_t newWidth() const { return NewWidth; }
    std::int16_t newHeight() const { return NewHeight; }
    const QString &tempFile() const { return TempFile; }
    const QString &clipboardLabel() const { return ClipboardLabel; }
    const QString &lastInputFile(int index) const { return LastInputFile.at(index); }
    const QString &fileListText() const { return FileListText; }
    const QString &savedFileListText() const { return SavedFileListText; }
    const QString &savedClipboard() const { return SavedClipboard; }
    const QString &listedFile() const { return ListedFile; }
    QString MakeCommandLine() const;

    // A file named when the program starts: opened once the window shows, or handed to the
    // instance that already runs with the token the desktop gave this start.
    void setStartFile(const QString &file, const platform::ActivationToken &token = {})
    {
        m_startFile = file;
        m_startToken = token;
    }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    frmMain(std::unique_ptr<Ish32> ownLibrary, Ish32 *library, QWidget *parent);
    void createControls();
    void createMenus();
    void connectHandlers();
    // Leaving a box is the focus landing on another control of this window, active or not.
    void focusMoved(QObject *now);
    bool isControl(const QObject *object) const;
    // A press on a button whose focus move the box's check refused must not reach the button.
    bool refusedPress(QObject *watched, const QEvent *event);

    // Startup, size hold, shutdown.
    void Form_Load();
    void Form_Resize();
    void Form_Unload();
    void cmdExit_Click();
    QString temporaryFolder() const;
    void layoutAtStartup();
    void centreByDesignSize();
    void takeInFrame();

    // Files named at start or by a later start.
    void listenForHandOver();
    void takeHandedOverFile(const QString &file, const platform::ActivationToken &token);
    void openPendingFile();
    void openFile(const QString &file);

    // Layout and modes.
    void ShowSyoriOptions(std::int16_t index);
    void ShowAppendFile();
    void optSyori_Click(std::int16_t index);
    void chkAppendFile_Click();
    void mnuFileSelection_Click(std::int16_t index);

    // Command line and the library.
    void cmdCmdLine_Click();
    bool CheckIshDll();
    bool ExecIsh(const QString &commandLine, bool quiet);
    QString GetOutputFolder() const;
    void reportLibraryFailure(const platform::RuntimeError &error);
    void cmdExcute_Click();
    // The folder comes back with its separator added.
    bool MakeFolder(QString &folder);

    // Contents of an ish file.
    ish::Result GetIshFileList(const QString &file, QString &list);
    void txtInputFile_LostFocus();
    void txtInputFile_Change();
    void cmdIshView_Click();
    void ShowDecodeFile();
    void EditDecodeFile();
    void chkDecodeFile_Click();
    void lstDecodeFile_Click();
    void txtDecodeFile_DblClick();
    void txtDecodeFile_KeyDown(int keyCode, int shift);

    // Other inputs.
    void chkClipboard_Click();
    void ClipboardRestore();
    void UnlockInputFile();
    void Form_OLEDragDrop(const QStringList &files);
    // Clipboard restore, checked branch: settling the text to adopt, then restoring from it. Each
    // returns false when the run ends there, before the common end.
    bool adoptClipboardText();
    bool restoreFromSavedClipboard();

    // Choosers and information.
    void cmdBrowseFile_Click();
    void cmdAppendFile_Click();
    void txtAppendFile_LostFocus();
    void cmdBrowseFolder_Click();
    void mnuHelpSelection_Click(std::int16_t index);

    bool isCreateMode() const;
    void setInputFileLocked(bool locked);
    void setInputFileText(const QString &text);

    // Window state.
    std::int16_t FormWidth = 0;
    std::int16_t FormHeight = 0;
    std::int16_t NewWidth = 0;
    std::int16_t NewHeight = 0;
    bool ShowFlag = false;
    bool ShowRestoreFlag = false;
    std::array<QString, 6> OsSwitch;
    std::array<QString, 4> ModeSwitch;
    std::array<QString, 3> SameSwitch;
    QString ClipboardLabel;
    std::array<QString, 2> LastInputFile;
    QString TempFile;
    QString SavedClipboard;
    QString CurrentClipboard;
    QString ListedFile;
    QString FileListText;
    QString SavedFileListText;

    // The library the window calls, its own when none was handed to it.
    std::unique_ptr<Ish32> m_ownLibrary;
    Ish32 &m_library;

    bool m_loaded = false;
    bool m_unloaded = false;
    // Frame, caption and menu bar around the design's inner area, in pixels, taken at load; a
    // window manager's frame may be a fraction of a pixel at a scale other than 1.
    QSizeF m_chrome;
    // The outer size at load and the frame it held; a window manager adds its frame only later,
    // and what it has added so far.
    QSizeF m_loadedOuter;
    QSizeF m_loadedFrame;
    QSizeF m_frameAdded{0, 0};
    bool m_holdingSize = false;

    // The box whose leaving is still to be seen, and the control a refused press was aimed at.
    QPointer<QWidget> m_focusBox;
    QPointer<QWidget> m_refusedTarget;
    // Every click of a mode button runs its handler once: a click that changes the mode runs it
    // from the change, a click on the selected button from the click.
    int m_syoriPressed = -1;
    bool m_syoriRan = false;
    // The list's selection changes so far; a click that changes none still runs its handler.
    int m_listSelections = 0;
    int m_listSelectionsAtPress = 0;

    QString m_startFile;
    platform::ActivationToken m_startToken;
    // Files waiting, in the order they came, for the window to be free of modal windows and
    // library calls.
    QStringList m_pendingFiles;
    QTimer *m_pendingRetry = nullptr;
    platform::FileHandOver *m_handOver = nullptr;

    // Running the library and Execute.
    // The library check is only reached through a drop otherwise; its tests call it directly.
    friend class IshRunProbe;
};
