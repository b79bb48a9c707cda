#include "ModalAnswerer.h"

#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

// The answerer itself: every window it meets is answered once, in order.
class ModalAnswererTest : public QObject
{
    Q_OBJECT

private slots:
    // A window whose answer opens a box and then goes on working (as the list window does after
    // its copy message) is the modal window again meanwhile, but no new window.
    void aWindowBusyAfterItsOwnBoxIsAnsweredOnce()
    {
        ModalAnswerer answerer;
        answerer.handle([](QWidget *window) {
            QMessageBox::information(window, QStringLiteral("inner"), QStringLiteral("inner box"));
            QTest::qWait(60);
            if (window->isVisible())
                static_cast<QDialog *>(window)->accept();
        });
        answerer.press(QMessageBox::Ok);
        QDialog outer;
        QCOMPARE(outer.exec(), int(QDialog::Accepted));
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().front().text, QStringLiteral("inner box"));
    }

    // A window that stays open after its answer is met again and closed as unexpected.
    void aWindowLeftOpenAfterItsAnswerIsClosed()
    {
        ModalAnswerer answerer;
        answerer.handle([](QWidget *) {});
        QDialog outer;
        QCOMPARE(outer.exec(), int(QDialog::Rejected));
        QCOMPARE(answerer.unexpected(), 1);
    }

    // A window let pass keeps its answer for the box that comes after it, or over it.
    void aWindowLetPassIsNotAnswered()
    {
        ModalAnswerer answerer;
        answerer.letPass(QStringLiteral("progress"));
        answerer.press(QMessageBox::Ok);
        QDialog progress;
        progress.setObjectName(QStringLiteral("progress"));
        QMessageBox::StandardButton answer = QMessageBox::NoButton;
        QTimer::singleShot(0, &progress, [&] {
            // Long enough for the answerer to meet the window many times over.
            QTest::qWait(100);
            answer = QMessageBox::question(&progress, QStringLiteral("asked"), QStringLiteral("go on?"),
                                           QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
            progress.accept();
        });
        QCOMPARE(progress.exec(), int(QDialog::Accepted));
        QCOMPARE(answer, QMessageBox::Ok);
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().front().title, QStringLiteral("asked"));
    }
};

QTEST_MAIN(ModalAnswererTest)
#include "tst_modalanswerer.moc"
