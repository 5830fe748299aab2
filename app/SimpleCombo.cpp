#include "app/SimpleCombo.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>

namespace velkaro {

SimpleCombo::SimpleCombo(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), list_(new QListWidget(this)) {
    edit_->setObjectName(QStringLiteral("edit"));
    list_->setObjectName(QStringLiteral("list"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setUniformItemSizes(true);
    // The list never keeps the focus of its own: a click in it focuses the
    // edit line, as in a combo box.
    list_->setFocusPolicy(Qt::NoFocus);
    list_->viewport()->installEventFilter(this);
    edit_->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(edit_);

    connect(list_, &QListWidget::currentRowChanged, this, &SimpleCombo::onRowChanged);
    // A click on the entry already selected chooses it again, as a click on
    // another one does (the focus has moved to the edit line at the press).
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = list_->row(item);
        if (row == rowAtPress_ && row == list_->currentRow()) onRowChanged(row);
    });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { emit doubleClicked(); });
    connect(edit_, &QLineEdit::textEdited, this, [this] { emit changed(); });
}

void SimpleCombo::setItems(const QStringList& items) {
    fromCode_ = true;
    list_->clear();
    list_->addItems(items);
    edit_->clear();
    fromCode_ = false;
}

int SimpleCombo::count() const { return list_->count(); }

QString SimpleCombo::itemText(int index) const {
    const QListWidgetItem* item = list_->item(index);
    return item ? item->text() : QString();
}

int SimpleCombo::itemIndex() const { return list_->currentRow(); }

void SimpleCombo::setItemIndex(int index) {
    fromCode_ = true;
    list_->setCurrentRow(index);
    edit_->setText(itemText(index));
    fromCode_ = false;
}

QString SimpleCombo::text() const { return edit_->text(); }

void SimpleCombo::setItemHeight(int height) {
    list_->setItemDelegate(new FixedRowHeightDelegate(height, list_));
}

bool SimpleCombo::focused() const { return edit_->hasFocus() || list_->hasFocus(); }

void SimpleCombo::onRowChanged(int row) {
    if (fromCode_) return;
    edit_->setText(itemText(row));
    edit_->selectAll();
    emit clicked();
    emit changed();
}

void SimpleCombo::resizeEvent(QResizeEvent*) {
    edit_->setGeometry(0, 0, width(), editHeight_);
    const int listTop = editHeight_ + 2;
    list_->setGeometry(0, listTop, width(), height() - listTop);
}

bool SimpleCombo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonPress) {
        rowAtPress_ = list_->currentRow();
        edit_->setFocus(Qt::MouseFocusReason);
    } else if (watched == edit_ && event->type() == QEvent::KeyPress) {
        // The selection keys of the list work from the edit line.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
            key == Qt::Key_PageDown) {
            const auto* ke = static_cast<QKeyEvent*>(event);
            QKeyEvent copy(ke->type(), ke->key(), ke->modifiers(), ke->text(), ke->isAutoRepeat(),
                           ke->count());
            QCoreApplication::sendEvent(list_, &copy);
            if (list_->currentRow() < 0 && list_->count() > 0) list_->setCurrentRow(0);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace velkaro
