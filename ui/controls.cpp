#include "controls.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTreeWidget>
#include <algorithm>

namespace tellaro {
namespace {

// Widens each of the columns `first` to `last` of `list` that is narrower
// than its title or a cell it shows; a column set to nothing stays hidden.
void GrowColumns(QTreeWidget* list, int first, int last) {
    QHeaderView* header = list->header();
    const QAbstractItemView* view = list; // the list's own measure, public here
    for (int c = std::max(first, 0); c <= last && c < header->count(); ++c) {
        if (header->isSectionHidden(c) || header->sectionSize(c) == 0) continue;
        const int title = header->isHidden() ? 0 : header->sectionSizeHint(c);
        const int needs = std::max(view->sizeHintForColumn(c), title);
        if (header->sectionSize(c) < needs) header->resizeSection(c, needs);
    }
}

void GrowBy(QWidget* w, int grown) {
    if (w->minimumWidth() == w->maximumWidth())
        w->setFixedWidth(w->width() + grown);
    else
        w->resize(w->width() + grown, w->height());
}

bool InLine(const QWidget* a, const QWidget* b) {
    return a->y() < b->y() + b->height() && b->y() < a->y() + a->height();
}

// Whether `w` ends within a margin of the right edge of a holder `width` wide.
bool AtRightEdge(const QWidget* w, int width) {
    const int gap = width - (w->x() + w->width());
    return !w->isWindow() && gap >= 0 && gap <= CaptionFit::kEdgeMargin;
}

// After `container` grew from `width` by `grown`: each push button in its
// right half at its right edge moves as much, with the push buttons in its
// line there.
void MoveButtonsAtRightEdge(QWidget* container, int width, int grown) {
    QList<QWidget*> buttons;
    for (QWidget* w : container->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        if (w->x() >= width / 2 && !w->isWindow()) buttons.append(w);
    QList<QWidget*> movers;
    for (QWidget* w : buttons)
        if (AtRightEdge(w, width)) movers.append(w);
    const QList<QWidget*> atEdge = movers;
    for (QWidget* w : buttons)
        if (!movers.contains(w) &&
            std::any_of(atEdge.begin(), atEdge.end(), [w](QWidget* m) { return InLine(w, m); }))
            movers.append(w);
    for (QWidget* w : movers) w->move(w->x() + grown, w->y());
}

// Tells whether the last press on a list came from the mouse or the keyboard.
class PressSource : public QObject {
public:
    explicit PressSource(QAbstractItemView* list) : QObject(list) {
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
    }
    bool byMouse = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: byMouse = true; break;
        case QEvent::KeyPress: byMouse = false; break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void ClickLabel::mousePressEvent(QMouseEvent* event) {
    emit mousePressed(event->button(), event->globalPosition().toPoint());
    QLabel::mousePressEvent(event);
}

void ClickLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    emit doubleClicked();
    QLabel::mouseDoubleClickEvent(event);
}

void ClickLineEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void Place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(Twips(left), Twips(top), Twips(width), Twips(height));
}

// The width a push button needs for its text: its designed width while the
// text fits inside its bevel, else the text with the style's margins.
int PushButtonWidth(const QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect room =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const int text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width();
    if (text <= room.width()) return button->width();
    return button->width() - room.width() + text +
           2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
}

void GrowToText(QWidget* control) {
    int needs = 0;
    if (auto* label = qobject_cast<QLabel*>(control)) {
        if (!label->wordWrap() && !label->text().isEmpty()) needs = label->sizeHint().width();
    } else if (auto* push = qobject_cast<QPushButton*>(control)) {
        if (!push->text().isEmpty()) needs = PushButtonWidth(push);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        if (!button->text().isEmpty()) needs = button->sizeHint().width();
    }
    if (needs > control->width()) control->resize(needs, control->height());
}

int RightTwips(const QWidget* w) { return (w->x() + w->width()) * 15; }

int CaptionFit::CaptionWidth(const QWidget* window) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(window->windowTitle()) + kChrome;
}

bool CaptionFit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->isWindow() && !w->windowTitle().isEmpty() &&
            (w->windowType() == Qt::Dialog || w->windowType() == Qt::Window)) {
            const int needs = CaptionWidth(w);
            const int width = w->width();
            if (width < needs) {
                if (w->minimumWidth() == w->maximumWidth())
                    w->setFixedWidth(needs);
                else
                    w->resize(needs, w->height());
                // A layout places its widgets itself.
                if (!w->layout()) FollowRightEdge(w, width, needs - width);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void CaptionFit::FollowRightEdge(QWidget* container, int width, int grown) {
    if (grown <= 0) return;
    for (QWidget* w : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const bool holder = qobject_cast<QGroupBox*>(w) || qobject_cast<QAbstractScrollArea*>(w);
        if (!holder || !AtRightEdge(w, width) || w->x() >= width / 2) continue;
        const int own = w->width();
        GrowBy(w, grown);
        FollowRightEdge(w, own, grown);
    }
    MoveButtonsAtRightEdge(container, width, grown);
}

QString Indexed(const char* name, int index) {
    return QString::fromLatin1(name) + QLatin1Char('_') + QString::number(index);
}

QGroupBox* NewFrame(QWidget* parent, const QString& name, const QString& title) {
    auto* frame = new QGroupBox(title, parent);
    frame->setObjectName(name);
    return frame;
}

QTreeWidget* NewListView(QWidget* parent, const QString& name, int left, int top, int width,
                         int height) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setColumnCount(0);
    Place(list, left, top, width, height);
    // The widths a window gives its columns are where they start: a column
    // grows to what it shows, whenever a title or a cell changes or the
    // column is set narrower than that.
    const auto all = [list] { GrowColumns(list, 0, list->columnCount() - 1); };
    QAbstractItemModel* model = list->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, list, all);
    QObject::connect(model, &QAbstractItemModel::headerDataChanged, list, all);
    QObject::connect(model, &QAbstractItemModel::dataChanged, list,
                     [list](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                         GrowColumns(list, topLeft.column(), bottomRight.column());
                     });
    QObject::connect(list->header(), &QHeaderView::sectionResized, list,
                     [list](int column) { GrowColumns(list, column, column); });
    return list;
}

void WidenToColumns(QTreeWidget* list) {
    QSize room = list->maximumViewportSize();
    const int rows = list->topLevelItemCount() * std::max(list->sizeHintForRow(0), 1);
    const int header = list->header()->isHidden() ? 0 : list->header()->sizeHint().height();
    if (rows + header > room.height())
        room.rwidth() -= list->verticalScrollBar()->sizeHint().width();
    const int excess = list->header()->length() - room.width();
    if (excess <= 0) return;
    // Each control from the list up to its window grows; what stands to the
    // right of it moves along, so the layout keeps its order, and so do the
    // buttons at the right edge of each control that grows.
    for (QWidget* w = list; w; w = w->parentWidget()) {
        const int right = w->x() + w->width();
        const int width = w->width();
        GrowBy(w, excess);
        if (w != list) MoveButtonsAtRightEdge(w, width, excess);
        QWidget* parent = w->parentWidget();
        if (w->isWindow() || !parent || qobject_cast<QMdiSubWindow*>(parent)) break;
        for (QWidget* other : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (other != w && other->x() >= right) other->move(other->x() + excess, other->y());
    }
}

void OnRowActivated(QTreeWidget* list, QObject* context, std::function<void()> act) {
    auto* source = new PressSource(list);
    QObject::connect(list, &QTreeWidget::itemDoubleClicked, context, [act] { act(); });
    QObject::connect(list, &QAbstractItemView::activated, context,
                     [list, source, act](const QModelIndex& index) {
                         if (source->byMouse) return; // the double-click acts
                         list->setCurrentIndex(index);
                         act();
                     });
}

QButtonGroup* NewOptionGroup(QWidget* parent, std::initializer_list<QAbstractButton*> buttons) {
    auto* group = new QButtonGroup(parent);
    group->setExclusive(true);
    for (QAbstractButton* b : buttons) group->addButton(b);
    // As Qt does once a button of the group has had the focus.
    const auto tabToChecked = [group] {
        const QAbstractButton* checked = group->checkedButton();
        for (QAbstractButton* b : group->buttons())
            b->setFocusPolicy(!checked || b == checked ? Qt::StrongFocus : Qt::ClickFocus);
    };
    QObject::connect(group, &QButtonGroup::buttonToggled, group, tabToChecked);
    tabToChecked();
    return group;
}

void MakePanel(QLabel* label) {
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

QAction* NamedAction(QObject* parent, const char* name, const QString& caption) {
    auto* action = new QAction(caption, parent);
    action->setObjectName(name);
    return action;
}

QMenu* NamedMenu(QWidget* parent, const char* name, const QString& caption) {
    auto* menu = new QMenu(caption, parent);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    return menu;
}

} // namespace tellaro
