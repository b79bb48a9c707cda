#pragma once

#include <QChar>
#include <QDialog>
#include <QList>
#include <QSizeF>

#include <cstdint>

class QPlainTextEdit;
class QPushButton;

// The two roles of the list window.
enum class IshViewMode
{
    IshView,    // shows an ish file's archive list, read-only, and copies it to the clipboard
    DecodeFile, // edits the choice of files to restore, which its opener reads back after OK
};

// The list window, built anew for every opening. Its opener hands it the role and the text before
// exec() and, in the editor role, reads the text back when exec() returns Accepted; the window
// knows nothing of the window that opens it.
class frmIshView : public QDialog
{
    Q_OBJECT

public:
    explicit frmIshView(QWidget *parent = nullptr);
    ~frmIshView() override;

    // The role, once, before exec(); the viewer is the design. The editor is wider and lower,
    // with its own caption and buttons, its text first in the tab order, unlocked and one line
    // long, and the caret at the end of the text it is given.
    void setMode(IshViewMode mode);
    IshViewMode mode() const { return m_mode; }
    // Whether the restore stands on the clipboard's own text: the viewer then has no copy button,
    // which would replace that text.
    void setClipboardRestore(bool restoring);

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

    // The window's outer size (frame included) in twips.
    double outerWidthTwips() const;
    double outerHeightTwips() const;

    // The text of txtDetail. A carriage return that ends no line (one before a line's CR LF, or in
    // a name) is shown as a mark that the list's font draws instead of a second line break, and
    // given back as it was.
    void setDetailText(const QString &text);
    QString detailText() const;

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

    void setOuterSizeTwips(double width, double height);
    void takeInFrame();
    // The order Tab walks, first control first; the first that can take the focus has it on opening.
    void setTabIndexes(const QList<QWidget *> &controls);
    bool canTakeTab(const QWidget *control) const;
    void updateCopyButton();

    IshViewMode m_mode = IshViewMode::IshView;
    bool m_clipboardRestore = false;
    QList<QWidget *> m_tabOrder;
    // Frame and caption around the client area, in pixels (a fraction at some scales); the design
    // measures the client area.
    QSizeF m_chrome;
    bool m_resizing = false;
    QChar m_carriageReturnMark;
    bool m_watchingFrame = false;
    bool m_frameTaken = false;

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
