#pragma once

#include "platform/Volumes.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The folder chooser: a drive list and a directory list. OK makes the open directory current and
// writes it into the main window's output-folder box; Cancel leaves everything as it was.
class frmFolder : public QDialog
{
    Q_OBJECT

public:
    // Where the drive list comes from; tests hand in their own volumes.
    using VolumeSource = std::function<QStringList()>;

    frmFolder(QLineEdit *outputFolder, QWidget *parent, VolumeSource volumes = platform::mountedVolumes);
    ~frmFolder() override;

    QLabel *lblOutputDrive = nullptr;
    QComboBox *drvOutputDrive = nullptr;
    QLabel *lblOutputFolder = nullptr;
    QTreeWidget *dirOutputFolder = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *cmdNetwork = nullptr;

    // The drive the drive list shows (a volume's root folder).
    QString drive() const;
    // The directory open in the directory list: the folder that OK chooses.
    const QString &path() const { return m_path; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void drvOutputDrive_GotFocus();
    void drvOutputDrive_Change();
    void cmdNetwork_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    void CloseFolder();

    void fillDrives(const QString &selected);
    void setDrive(const QString &root);
    // Shows `folder` in the directory list; throws platform::RuntimeError when it cannot be read.
    void openFolder(const QString &folder);
    void dirOutputFolder_DblClick(QTreeWidgetItem *item);

    QString PrevDrive;
    QLineEdit *m_outputFolder;
    VolumeSource m_volumes;
    QStringList m_drives;
    QString m_path;
};
