#pragma once

#include <QDialog>

#include <array>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The version box: the program's name and version, the library it is made for, who makes it and
// where the library comes from.
class frmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit frmAbout(QWidget *parent);
    ~frmAbout() override;

    QLabel *picIcon = nullptr;
    QLabel *lblAppName = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *lblBox = nullptr;
    std::array<QLabel *, 3> lblContact{};
    QLabel *lblCredit = nullptr;
    QPushButton *cmdOK = nullptr;
    QLabel *lblIsh32dll = nullptr;
    QPlainTextEdit *txtIshInfo = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void Form_Load();
    void cmdOK_Click();
    void txtIshInfo_GotFocus();
};
