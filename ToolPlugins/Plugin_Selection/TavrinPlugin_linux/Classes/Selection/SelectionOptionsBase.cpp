/*
 * Builds the controls that the tools' option views have in common and keeps the new or add mode
 * shown by two buttons. Subclasses place their controls with the make functions in y-up frames,
 * which frameRect converts to Qt's top-left coordinates. Controls carry integer tags, through
 * which taggedChild finds them again. An edit field reports through a commit callback, which an
 * Escape suppresses by a property set on the field.
 */
#include "SelectionOptionsBase.h"

#include "Localization.h"
#include "PluginImageButton.h"
#include "PluginResources.h"
#include "SelectionPluginNames.h"
#include "TrackingAreaRegistry.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSlider>

#include <cmath>

namespace {

// Escape restores the text the field had when editing began; Return commits through editingFinished.
class FieldEscapeFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* field = qobject_cast<QLineEdit*>(watched);
        if (!field)
            return false;
        // Saved at each gain of focus, so Escape goes back to the start of this edit and not to an
        // earlier one.
        if (event->type() == QEvent::FocusIn)
            field->setProperty("textBeforeEditing", field->text());
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            field->setText(field->property("textBeforeEditing").toString());
            // Clearing the focus emits editingFinished before clearFocus returns. The flag makes
            // the handler in makeField skip the commit for that signal, and is reset at once so
            // that later edits commit normally.
            field->setProperty("escaped", true);
            field->clearFocus();
            field->setProperty("escaped", false);
            // The key is consumed here, so neither the field nor its parents act on Escape.
            return true;
        }
        return false;
    }
};

} // namespace

SelectionOptionsBase::SelectionOptionsBase(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // The bar lays its option views out on its resizes.
    setProperty("pluginOptionView", true);
    // The bar gives its option views its own height; until then the frames use the bar's.
    resize(parent ? parent->size() : QSize(800, 53));
    const float H = float(height());
    // Starts with the selected picture because the mode starts at 0.
    m_btnDefaultMode = makeImageButton(kNewModeTag, "selection_default2.png", localized("New Shape Area"),
                                       frameRect(10, H / 2 - 12, 30, 30));
    m_btnAddMode = makeImageButton(kAddModeTag, "selection_add.png", localized("Add to Shape Area"),
                                   frameRect(43, H / 2 - 12, 30, 30));
    connect(m_btnDefaultMode, &QAbstractButton::clicked, this, [this] { changeSelectionMode(kNewModeTag); });
    connect(m_btnAddMode, &QAbstractButton::clicked, this, [this] { changeSelectionMode(kAddModeTag); });
    m_separator = bundleImage("property_separator.png");
}

QString SelectionOptionsBase::pixelsText()
{
    return localized("Pixels");
}

QString SelectionOptionsBase::localized(const char* key)
{
    return QString::fromStdString(tavrin::localizedString(key));
}

void SelectionOptionsBase::setSelectionMode(int mode)
{
    m_mode = mode;
    setSelectionModeBtn();
}

void SelectionOptionsBase::changeSelectionMode(int tag)
{
    // Tag 101 gives mode 0 and 102 gives mode 1; other results are ignored.
    const int mode = tag - kNewModeTag;
    if (mode == m_mode || (mode != 0 && mode != 1))
        return;
    setSelectionMode(mode);
}

void SelectionOptionsBase::setSelectionModeBtn()
{
    // Both buttons go back to their unselected pictures first, so at most one looks selected
    // afterwards.
    m_btnDefaultMode->setImage(bundleImage("selection_default.png"));
    m_btnAddMode->setImage(bundleImage("selection_add.png"));
    if (m_mode == 0)
        m_btnDefaultMode->setImage(bundleImage("selection_default2.png"));
    else if (m_mode == 1)
        m_btnAddMode->setImage(bundleImage("selection_add2.png"));
}

QRect SelectionOptionsBase::frameRect(float x, float y, float w, float h) const
{
    // Uses the view's height at the time of the call, so a control placed earlier doesn't move
    // when the height changes. At height 53, a frame at y 14.5 and 30 high has its top at 53 -
    // 14.5 - 30 = 8.5, rounded to 9.
    const tavrin::ShellRect r = tavrin::flipRectToTopLeft(tavrin::ShellRect{x, y, w, h}, float(height()));
    return QRect(int(std::lround(r.x)), int(std::lround(r.y)), int(std::lround(r.width)),
                 int(std::lround(r.height)));
}

QImage SelectionOptionsBase::bundleImage(const char* name) const
{
    return myLibraryImageNamed(kSelectionBundleFileName, QString::fromLatin1(name));
}

QLabel* SelectionOptionsBase::makeLabel(const char* text, const char* tip, QRect frame)
{
    auto* label = new QLabel(localized(text), this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    label->setToolTip(localized(tip));
    label->setGeometry(frame);
    return label;
}

QLabel* SelectionOptionsBase::makeEditFrame(QRect frame)
{
    auto* box = new QLabel(this);
    box->setPixmap(QPixmap::fromImage(applicationImageNamed("text_editbox.png")));
    box->setScaledContents(true);
    box->setGeometry(frame);
    return box;
}

QLineEdit* SelectionOptionsBase::makeField(int tag, const QString& tip, QRect frame,
                                           std::function<void(QLineEdit*)> commit)
{
    auto* field = new QLineEdit(this);
    field->setProperty("tag", tag);
    field->setFrame(false);
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    field->setStyleSheet(QStringLiteral("background: transparent; color: black;"));
    field->setToolTip(tip);
    field->setGeometry(frame);
    // The filter is a child of the field and is destroyed with it.
    field->installEventFilter(new FieldEscapeFilter(field));
    // The lambda keeps its own copy of commit, and this view as context ends the connection when
    // the view goes.
    connect(field, &QLineEdit::editingFinished, this, [field, commit] {
        if (!field->property("escaped").toBool())
            commit(field);
    });
    return field;
}

PluginImageButton* SelectionOptionsBase::makeImageButton(int tag, const char* image, const QString& tip,
                                                         QRect frame)
{
    auto* button = new PluginImageButton(tag, this);
    button->setImage(bundleImage(image));
    button->setToolTip(tip);
    button->setGeometry(frame);
    return button;
}

QSlider* SelectionOptionsBase::makeSlider(int tag, QRect frame)
{
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setProperty("tag", tag);
    // A press on the slider leaves the focus in an edit field, so it doesn't end the editing
    // there.
    slider->setFocusPolicy(Qt::NoFocus);
    slider->setGeometry(frame);
    // Stays hidden until a subclass shows it.
    slider->hide();
    return slider;
}

QWidget* SelectionOptionsBase::taggedChild(int tag) const
{
    for (QObject* child : children())
        if (auto* w = qobject_cast<QWidget*>(child)) {
            // Image buttons hold their tag as a member, other controls as a dynamic property, so
            // both are checked. A widget without the property reads as 0, so tags have to be
            // nonzero, and unique, as the first match wins.
            if (auto* b = dynamic_cast<PluginImageButton*>(w); b && b->tag() == tag)
                return w;
            if (w->property("tag").toInt() == tag)
                return w;
        }
    return nullptr;
}

void SelectionOptionsBase::paintEvent(QPaintEvent*)
{
    if (m_separator.isNull())
        return;
    QPainter p(this);
    // At height 53 the line is 33 high, leaving 12 free below and 8 above.
    p.drawImage(frameRect(86, 12, float(m_separator.width()), float(height()) - 20), m_separator);
}
