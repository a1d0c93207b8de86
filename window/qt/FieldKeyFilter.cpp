#include "window/qt/FieldKeyFilter.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <algorithm>
#include <memory>

namespace quenz {

namespace {

bool IsEditingShortcut(const QKeyEvent* key)
{
    return key->matches(QKeySequence::SelectAll) || key->matches(QKeySequence::Copy) ||
           key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Undo) ||
           key->matches(QKeySequence::Redo);
}

} // namespace

bool PassesKeyFilter(const QString& text, const std::function<bool(QChar)>& isKey)
{
    return std::all_of(text.begin(), text.end(), [&](QChar ch) { return isKey(ch); });
}

FieldKeyFilter::FieldKeyFilter(QLineEdit* field, std::function<bool(QChar)> isKey)
    : QObject(field), field_(field), isKey_(std::move(isKey))
{
}

void FieldKeyFilter::install(QLineEdit* field, std::function<bool(QChar)> isKey)
{
    field->installEventFilter(new FieldKeyFilter(field, std::move(isKey)));
}

bool FieldKeyFilter::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // The field pastes the clipboard as it is once the shortcut gets through.
        if (key->matches(QKeySequence::Paste))
            return !passes(QGuiApplication::clipboard()->text());
        if (IsEditingShortcut(key))
            return false;
        // Delete edits the field and Tab moves focus; neither types a character.
        if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Tab ||
            key->key() == Qt::Key_Backtab)
            return false;
        const QString text = key->text();
        return !text.isEmpty() && !passes(text);
    }
    case QEvent::InputMethod:
        // Characters composed by an input method are typed too.
        return !passes(static_cast<QInputMethodEvent*>(event)->commitString());
    case QEvent::MouseButtonRelease: {
        // The middle button pastes the selection where the platform has one.
        auto* mouse = static_cast<QMouseEvent*>(event);
        QClipboard* clipboard = QGuiApplication::clipboard();
        return mouse->button() == Qt::MiddleButton && clipboard->supportsSelection() &&
               !passes(clipboard->text(QClipboard::Selection));
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (passes(drop->mimeData()->text()))
            return false;
        drop->ignore();
        return true;
    }
    case QEvent::ContextMenu:
        showContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    default:
        return false;
    }
}

// The field's own menu, with its paste held to the same rule as the shortcut.
void FieldKeyFilter::showContextMenu(QPoint globalPos)
{
    const std::unique_ptr<QMenu> menu(field_->createStandardContextMenu());
    const auto actions = menu->actions();
    // Older Qt names no menu action; its caption, translated as the field
    // translates it, tells paste apart then.
    const QString pasteCaption = QCoreApplication::translate("QLineEdit", "&Paste");
    const auto paste = std::find_if(actions.begin(), actions.end(), [&](const QAction* action) {
        return action->objectName() == QLatin1String("edit-paste") ||
               action->text().section(QLatin1Char('\t'), 0, 0) == pasteCaption;
    });
    if (paste != actions.end()) {
        QAction* action = *paste;
        disconnect(action, &QAction::triggered, field_, nullptr);
        action->setEnabled(action->isEnabled() && passes(QGuiApplication::clipboard()->text()));
        connect(action, &QAction::triggered, field_, [this] {
            if (passes(QGuiApplication::clipboard()->text()))
                field_->paste();
        });
    }
    menu->exec(globalPos);
}

} // namespace quenz
