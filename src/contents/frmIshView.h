#pragma once

#include <QDialog>
#include <QList>

#include <cstdint>

class QPlainTextEdit;
class QPushButton;
class frmMain;

// The list window: shows an ish file's archive list ("IshView") or edits the choice of files to restore
// ("DecodeFile"), as IshViewMode says when it is created. Built anew for every opening.
class frmIshView : public QDialog
{
    Q_OBJECT

public:
    explicit frmIshView(frmMain *owner);
    ~frmIshView() override;

    QPlainTextEdit *txtDetail = nullptr;
    QPushButton *cmdCopy = nullptr;
    QPushButton *cmdClose = nullptr;

    // The layout captured when the window loaded, in twips.
    std::int32_t initWidth() const { return InitWidth; }
    std::int32_t initHeight() const { return InitHeight; }
    std::int32_t minWidth() const { return MinWidth; }
    std::int32_t minHeight() const { return MinHeight; }
    std::int32_t initDetailWidth() const { return InitDetailWidth; }
    std::int32_t initDetailHeight() const { return InitDetailHeight; }
    std::int32_t initCopyLeft() const { return InitCopyLeft; }
    std::int32_t initCloseLeft() const { return InitCloseLeft; }
    std::int32_t initButtonTop() const { return InitButtonTop; }

    // The window's outer size (frame included) in twips, and setting it.
    double outerWidthTwips() const;
    double outerHeightTwips() const;
    void setOuterSizeTwips(double width, double height);

    // The order Tab walks, first control first; the first that can take the focus has it on opening.
    void setTabIndexes(const QList<QWidget *> &controls);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void createControls();
    void Form_Load();
    void Form_Resize();
    void cmdCopy_Click();
    void cmdClose_Click();
    void txtDetail_KeyPress(int &KeyAscii);
    QString detailText() const;

    bool canTakeTab(const QWidget *control) const;

    frmMain *m_owner;
    QList<QWidget *> m_tabOrder;
    // Frame and caption around the client area, in pixels; the design measures the client area.
    QSize m_chrome;
    bool m_resizing = false;

    std::int32_t InitWidth = 0;
    std::int32_t InitHeight = 0;
    std::int32_t MinWidth = 0;
    std::int32_t MinHeight = 0;
    std::int32_t InitDetailWidth = 0;
    std::int32_t InitDetailHeight = 0;
    std::int32_t InitCopyLeft = 0;
    std::int32_t InitButtonTop = 0;
    std::int32_t InitCloseLeft = 0;
};
