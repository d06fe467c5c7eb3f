#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

// The save-changes sheet: a header, a message and three buttons (Don't Save, Cancel, Save), shown
// window-modal over the editor. Its parts carry the outlet names, so the screen's texts reach
// them in the current language. Enter answers Save, Escape Cancel.
class SaveChangesSheet : public QDialog
{
    Q_OBJECT
public:
    enum class Answer
    {
        DontSave,
        Cancel,
        Save
    };

    explicit SaveChangesSheet(QWidget *parent);

    QLabel *lblSaveChangeHeader() const { return m_header; }
    QLabel *lblSaveChangeMsg() const { return m_message; }
    QPushButton *btnDontSave() const { return m_dontSave; }
    QPushButton *btnCancel() const { return m_cancel; }
    QPushButton *btnSave() const { return m_save; }

Q_SIGNALS:
    // After the sheet has left the screen.
    void answered(SaveChangesSheet::Answer answer);

protected:
    void reject() override;

private:
    void finish(Answer answer);

    QLabel *m_header;
    QLabel *m_message;
    QPushButton *m_dontSave;
    QPushButton *m_cancel;
    QPushButton *m_save;
    bool m_answered = false;
};
