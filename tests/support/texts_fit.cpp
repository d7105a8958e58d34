/*
 * Measures each text a window shows at the font and style it is drawn with and compares it with
 * the room its control leaves, collecting one line per misfit. CutTexts makes a Fit whose `top` is
 * the window, checks the caption first, then walks the window and every descendant. It skips those
 * hidden, those inside an MDI child window, and those lying wholly outside the window's view. It
 * then hands each control to the Fit method for its type. Each method adds to the shared `cuts`
 * list, in the order the controls are met.
 */
#include "texts_fit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <QTreeWidget>

namespace tellaro::test {
namespace {

// What of `w` its ancestors up to `top` leave in view, in w's coordinates.
QRect InView(const QWidget* w, const QWidget* top) {
    // Each step adds the child's position to `offset`, so the parent's rect shifted by `-offset`
    // lands in w's coordinates. Example: w at (10,5) in a 100x50 parent, with w 120x20, gives
    // (-10,-5,100,50) ∩ (0,0,120,20) = (0,0,90,20). The walk stops at `top` or at the first widget
    // without a parent.
    QRect view = w->rect();
    QPoint offset(0, 0);
    for (const QWidget* c = w; c != top && c->parentWidget(); c = c->parentWidget()) {
        offset += c->pos();
        view &= c->parentWidget()->rect().translated(-offset);
    }
    return view;
}

// True when w itself or any ancestor below `top` is a QMdiSubWindow; `top` itself is not tested.
bool InChildWindow(const QWidget* w, const QWidget* top) {
    for (const QWidget* p = w; p && p != top; p = p->parentWidget())
        if (qobject_cast<const QMdiSubWindow*>(p)) return true;
    return false;
}

// Builds the class name, a space and the dotted object names from the window down to w. Unnamed
// ancestors and Qt's internal "qt_" ones are left out, e.g. "QPushButton fraPay.cmdOK".
QString Where(const QWidget* w) {
    QString path = w->objectName();
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_")))
            path = p->objectName() + QLatin1Char('.') + path;
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + path;
}

// `top` is the window under test; it is neither clipped to its own view nor compared with
// siblings. `cuts` gathers the report lines.
struct Fit {
    const QWidget* top;
    QStringList cuts;

    void Check(const QWidget* w, const QString& text, QSize needs, QRect room, bool clip = true) {
        // Unless `clip` is false, the room shrinks to what the ancestors leave in view, so a
        // control pushed past its holder's edge counts as cut.
        if (w != top && clip) room &= InView(w, top);
        if (needs.width() <= room.width() && needs.height() <= room.height()) return;
        cuts << QStringLiteral("%1: \"%2\" needs %3x%4 px, has %5x%6")
                    .arg(Where(w), text)
                    .arg(needs.width())
                    .arg(needs.height())
                    .arg(room.width())
                    .arg(room.height());
    }
    // The text drawn at `at` (in w's coordinates) lies under no other
    // control beside it that shows a text or takes one.
    void Uncovered(const QWidget* w, const QString& text, QRect at) {
        // Compares the drawn text, moved into the parent's coordinates, with each visible sibling
        // that shows or takes text. Each overlap adds its own line.
        const QWidget* parent = w->parentWidget();
        if (!parent || w == top) return;
        const QRect drawn = at.translated(w->pos());
        for (const QObject* o : parent->children()) {
            const auto* other = qobject_cast<const QWidget*>(o);
            if (!other || other == w || !other->isVisibleTo(top) || !TakesText(other)) continue;
            if (!drawn.intersects(other->geometry())) continue;
            cuts << QStringLiteral("%1: \"%2\" lies under %3").arg(Where(w), text, Where(other));
        }
    }
    // A label counts only when it has text; buttons, entry boxes and combo boxes count even when
    // empty.
    static bool TakesText(const QWidget* w) {
        if (auto* label = qobject_cast<const QLabel*>(w)) return !label->text().isEmpty();
        return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
               qobject_cast<const QComboBox*>(w);
    }
    // Places a box `width` wide in `room` by alignment. Example: room left 10, right 109, width
    // 40: right gives x = 110 - 40 = 70; centred gives x = 59 - 20 = 39, since QRect's centre is
    // (10+109)/2 = 59; otherwise x = 10.
    static QRect Aligned(QRect room, int width, Qt::Alignment alignment) {
        if (alignment & Qt::AlignRight)
            return QRect(room.right() + 1 - width, room.top(), width, room.height());
        if (alignment & Qt::AlignHCenter)
            return QRect(room.center().x() - width / 2, room.top(), width, room.height());
        return QRect(room.left(), room.top(), width, room.height());
    }

    // A needed height of 0 always fits, so only the width is judged.
    void Width(const QWidget* w, const QString& text, int needs, QRect room, bool clip = true) {
        Check(w, text, {needs, 0}, room, clip);
    }

    void Label(const QLabel* label) {
        // A wrapping label breaks its own lines, so only single-line labels are measured.
        if (label->text().isEmpty() || label->wordWrap()) return;
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                          -label->margin(), -label->margin());
        // TextShowMnemonic keeps an '&' marker from being counted as a drawn character.
        const QSize needs = label->fontMetrics().size(Qt::TextShowMnemonic, label->text());
        Check(label, label->text(), needs, room);
        Uncovered(label, label->text(), Aligned(room, needs.width(), label->alignment()));
    }

    void Button(const QAbstractButton* button) {
        // Tool buttons are skipped.
        if (button->text().isEmpty() || qobject_cast<const QToolButton*>(button)) return;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<const QCheckBox*>(button)) contents = QStyle::SE_CheckBoxContents;
        if (qobject_cast<const QRadioButton*>(button)) contents = QStyle::SE_RadioButtonContents;
        // The contents rect depends on the kind of button, since check and radio buttons leave
        // room for their indicator.
        const QRect room = button->style()->subElementRect(contents, &option, button);
        int needs = button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width();
        // An icon takes its width plus 4 px beside the text.
        if (!button->icon().isNull()) needs += button->iconSize().width() + 4;
        Width(button, button->text(), needs, room);
        // A push button's text is centred; a check box's or radio button's starts at the left.
        Uncovered(
            button, button->text(),
            Aligned(room, needs,
                    contents == QStyle::SE_PushButtonContents ? Qt::AlignHCenter : Qt::AlignLeft));
    }

    void Frame(const QGroupBox* box) {
        if (box->title().isEmpty()) return;
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                         QStyle::SC_GroupBoxLabel, box);
        // The title stands on the frame's top line, between its corners.
        const int needs = label.right() + 1 + label.left();
        // Example: a label rect from x 8 to x 57 needs 57 + 1 + 8 = 66 px, the same gap on both
        // sides of the title.
        Width(box, box->title(), needs, box->rect());
    }

    void Entry(const QLineEdit* edit) {
        // Empty entries and those that hide their text with another echo mode are not measured.
        if (edit->text().isEmpty() || edit->echoMode() != QLineEdit::Normal) return;
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth =
            edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
        const QMargins margins = edit->textMargins();
        QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        // The room is what the style leaves, minus the entry's text margins and 2 px on each side.
        room = room.marginsRemoved(margins).adjusted(2, 0, -2, 0); // the box's own margin
        Width(edit, edit->text(), edit->fontMetrics().horizontalAdvance(edit->text()), room);
    }

    void Combo(const QComboBox* combo) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        const QRect room = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                          QStyle::SC_ComboBoxEditField, combo);
        // Every item is measured, not only the current one, since any can be chosen. Each gets 4
        // px beyond its text.
        for (int i = 0; i < combo->count(); ++i) {
            const QString text = combo->itemText(i);
            Width(combo, text, combo->fontMetrics().horizontalAdvance(text) + 4, room);
        }
    }

    void List(const QTreeWidget* list) {
        const QHeaderView* header = list->header();
        const QTreeWidgetItem* titles = list->headerItem();
        const int margin = list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        // The columns are in view as the window opens, none past the edge.
        if (header->length() > list->viewport()->width())
            cuts << QStringLiteral("%1: columns need %2 px, show %3")
                        .arg(Where(list))
                        .arg(header->length())
                        .arg(list->viewport()->width());
        // Hidden columns and columns set to zero width are skipped.
        for (int c = 0; c < list->columnCount(); ++c) {
            if (list->isColumnHidden(c) || header->sectionSize(c) == 0) continue;
            const QRect room(0, 0, header->sectionSize(c), header->height());
            // Header titles are measured without clipping, against the section's width and height.
            // Each needs its text plus the header margin on both sides.
            if (!header->isHidden() && !titles->text(c).isEmpty())
                Width(header, titles->text(c),
                      header->fontMetrics().horizontalAdvance(titles->text(c)) + 2 * margin, room,
                      false);
            // Only top-level rows are read, by model index at the root.
            for (int r = 0; r < list->topLevelItemCount(); ++r) {
                const QModelIndex index = list->model()->index(r, c);
                if (index.data().toString().isEmpty()) continue;
                QStyleOptionViewItem option;
                option.initFrom(list->viewport());
                option.font = list->font();
                option.fontMetrics = list->fontMetrics();
                option.decorationSize =
                    list->iconSize().isValid() ? list->iconSize() : QSize(16, 16);
                option.widget = list;
                // The delegate's size hint includes the cell's icon and padding, which plain text
                // measuring would miss.
                const int needs =
                    list->itemDelegateForIndex(index)->sizeHint(option, index).width();
                // A list scrolls to the columns past its right edge.
                Width(list, index.data().toString(), needs, QRect(0, 0, header->sectionSize(c), 1),
                      false);
            }
        }
    }

    // A child window's caption in the frame's own title bar; a top window's
    // in a window manager's bar, its title bold beside the bar's icon and
    // buttons and margins: about 112 px.
    void Caption(const QWidget* window) {
        // When the form sits in a QMdiSubWindow, the subwindow's title and the style's title label
        // rect are used. Otherwise the window's own width less 112 px is the room, with the bold
        // caption font.
        auto* sub = qobject_cast<const QMdiSubWindow*>(window->parentWidget());
        const QWidget* frame = sub ? static_cast<const QWidget*>(sub) : window;
        const QString title = frame->windowTitle();
        if (title.isEmpty()) return;
        QFont font = QApplication::font("QMdiSubWindowTitleBar");
        // Example: a top window 400 px wide leaves 288 px for its caption.
        QRect room(0, 0, frame->width() - 112, 1);
        if (sub) {
            QStyleOptionTitleBar option;
            option.initFrom(sub);
            option.text = title;
            option.titleBarFlags = sub->windowFlags();
            option.subControls = QStyle::SC_All;
            const int height = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, sub);
            option.rect = QRect(0, 0, sub->width(), height);
            room = sub->style()->subControlRect(QStyle::CC_TitleBar, &option,
                                                QStyle::SC_TitleBarLabel, sub);
        } else {
            font.setBold(true);
        }
        Width(window, QStringLiteral("caption ") + title,
              QFontMetrics(font).horizontalAdvance(title), room);
    }
};

} // namespace

QStringList CutTexts(const QWidget* window) {
    Fit fit{window, {}};
    fit.Caption(window);
    // The window goes first in the list so that its own text is checked along with its children's.
    QList<const QWidget*> widgets{window};
    for (const QWidget* w : window->findChildren<QWidget*>()) widgets << w;
    for (const QWidget* w : widgets) {
        if (!w->isVisibleTo(window) && w != window) continue;
        if (InChildWindow(w, window)) continue; // checked as a window of its own
        // A control placed wholly beyond its window's edge is not shown.
        if (w != window && InView(w, window).isEmpty()) continue;
        if (auto* label = qobject_cast<const QLabel*>(w)) fit.Label(label);
        if (auto* button = qobject_cast<const QAbstractButton*>(w)) fit.Button(button);
        if (auto* box = qobject_cast<const QGroupBox*>(w)) fit.Frame(box);
        if (auto* combo = qobject_cast<const QComboBox*>(w)) fit.Combo(combo);
        // An entry box inside a combo box is left alone, since Combo already measured its items.
        if (auto* edit = qobject_cast<const QLineEdit*>(w))
            if (!qobject_cast<const QComboBox*>(edit->parentWidget())) fit.Entry(edit);
        if (auto* list = qobject_cast<const QTreeWidget*>(w)) fit.List(list);
    }
    return fit.cuts;
}

} // namespace tellaro::test
