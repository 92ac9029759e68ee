/*
 * Lets cocos2d edit boxes and message boxes run on Qt widgets. Installing stores the GL view and
 * registers a factory, which builds a line edit for a given edit box, and a presenter for
 * warnings. Setters carry state from the edit box to its line edit; typing, Return and focus
 * changes travel back to the owner, each after the GL context is made current. Removing undoes the
 * registrations and forgets the view.
 */
#include "NativeFields.h"

#include <epoxy/gl.h>

#include "CCEditBox.h"
#include "CCEditBoxImpl.h"
#include "CCMessageBox.h"
#include "GLCurrentHook.h"

#include <QEvent>
#include <QDoubleValidator>
#include <QIntValidator>
#include <QLocale>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>

using namespace cocos2d;
using namespace cocos2d::extension;

namespace {

// Reads null by itself once the view is destroyed, so the checks on it hold even before
// removeNativeFields runs.
QPointer<QWidget> s_glView;

// Qt events arrive outside the scene's drawing, and the owner's callbacks may lead to GL calls, so
// each path into the owner calls this first.
void makeGLCurrent()
{
    if (s_glView)
        tavrin::makeGLViewCurrent();
}

class LineEditBox : public QObject, public CCEditBoxImpl {
public:
    LineEditBox(CCEditBox* owner, QWidget* parent) : CCEditBoxImpl(owner), m_edit(new QLineEdit(parent))
    {
        m_edit->hide();
        m_edit->setFrame(false);
        m_editObject = m_edit.data();
        m_edit->installEventFilter(this);
        // textEdited comes only from the user's editing, so a setText from the owner is not echoed
        // back to it.
        QObject::connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
            makeGLCurrent();
            getOwner()->fieldTextChanged(text.toStdString());
        });
        // With a validator set, Qt sends this only for acceptable text: Return in an empty numeric
        // field does not reach the owner.
        QObject::connect(m_edit, &QLineEdit::returnPressed, this, [this] {
            makeGLCurrent();
            getOwner()->fieldReturn();
        });
    }
    ~LineEditBox() override
    {
        // The owner is going: a focus change while the field is deleted must not reach it.
        m_editObject = nullptr;
        if (m_edit) {
            m_edit->removeEventFilter(this);
            QObject::disconnect(m_edit, nullptr, this, nullptr);
        }
        delete m_edit.data();
    }

    void setText(const std::string& text) override { m_edit->setText(QString::fromUtf8(text.c_str())); }
    void setFontSize(int size) override
    {
        QFont font = m_edit->font();
        font.setPixelSize(size > 0 ? size : 12);
        m_edit->setFont(font);
    }
    void setFontColor(const ccColor3B& c) override
    {
        m_edit->setStyleSheet(QStringLiteral("QLineEdit { color: rgb(%1,%2,%3); background: transparent; }")
                                  .arg(c.r).arg(c.g).arg(c.b));
    }
    void setInputMode(EditBoxInputMode mode) override
    {
        if (mode == kEditBoxInputModeNumeric || mode == kEditBoxInputModePhoneNumber)
            m_edit->setValidator(new QIntValidator(m_edit));
        else if (mode == kEditBoxInputModeDecimal)
            m_edit->setValidator(decimalValidator());
        else
            m_edit->setValidator(nullptr);
    }
    // The frame counts y upward from the parent's bottom, Qt downward from its top. With a parent
    // 600 high, y 100 and height 30 put the top at 600 - 130 = 470. The parent's height is read
    // now, so a later change of it needs another call.
    void setFrame(const CCRect& frame) override
    {
        QWidget* parent = m_edit->parentWidget();
        const int h = parent ? parent->height() : 0;
        m_edit->setGeometry(int(frame.origin.x), h - int(frame.origin.y + frame.size.height), int(frame.size.width),
                            int(frame.size.height));
    }
    void setVisible(bool visible) override { m_edit->setVisible(visible); }
    void openKeyboard() override
    {
        m_edit->show();
        m_edit->setFocus();
    }
    void closeKeyboard() override
    {
        // The resulting FocusOut reports the end of editing through eventFilter. A field without
        // focus leaves the focus where it is.
        if (m_edit->hasFocus() && m_edit->parentWidget())
            m_edit->parentWidget()->setFocus();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Compared as plain objects: focus events also come while the field is being destroyed, when it is no
        // longer a line edit.
        if (watched == m_editObject && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
            makeGLCurrent();
            if (event->type() == QEvent::FocusIn)
                getOwner()->fieldEditingDidBegin();
            else
                getOwner()->fieldEditingDidEnd();
        }
        // The line edit must still handle the event itself, for its cursor and selection.
        return false;
    }

private:
    // Decimal fields are read by the scene with a point, whatever the user's locale: the field takes "45.5"
    // and refuses "45,5" (also as a group separator) rather than hand over a number the scene reads otherwise.
    QDoubleValidator* decimalValidator()
    {
        auto* validator = new QDoubleValidator(m_edit);
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
        validator->setLocale(c);
        return validator;
    }

    // The parent widget may delete the field first; this then reads null and the destructor's
    // delete does nothing.
    QPointer<QLineEdit> m_edit;
    const QObject* m_editObject = nullptr;
};

class WarningPresenter : public CCMessageBoxPresenter {
public:
    void showMessageBox(const std::string& message, const std::string& title) override
    {
        // The scene's warnings are a message and an informative text under it, as the other alerts show them.
        QWidget* parent = s_glView ? s_glView->window() : nullptr;
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tavrin"),
                                    QString::fromUtf8(message.c_str()), QMessageBox::Ok, parent);
        box->setInformativeText(QString::fromUtf8(title.c_str()));
        // open() returns at once, so the box must outlive this call and free itself when closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->open();
    }
};

WarningPresenter s_presenter;

} // namespace

void installNativeFields(QWidget* glView)
{
    s_glView = glView;
    CCEditBoxImpl::setFactory([](CCEditBox* owner) -> std::unique_ptr<CCEditBoxImpl> {
        return std::make_unique<LineEditBox>(owner, s_glView.data());
    });
    CCMessageBoxSetPresenter(&s_presenter);
}

void removeNativeFields()
{
    CCEditBoxImpl::setFactory(nullptr);
    // A presenter someone else has set since stays in place.
    if (CCMessageBoxGetPresenter() == &s_presenter)
        CCMessageBoxSetPresenter(nullptr);
    s_glView = nullptr;
}
