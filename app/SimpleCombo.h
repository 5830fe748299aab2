#pragma once
#include <QStringList>
#include <QStyledItemDelegate>
#include <QWidget>

class QLineEdit;
class QListWidget;

namespace velkaro {

// Gives every row of a list the same height in pixels.
class FixedRowHeightDelegate : public QStyledItemDelegate {
public:
    FixedRowHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

private:
    int height_;
};

// A "simple" combo box: an edit line over a list that is always open. The
// edit line shows the selected entry; the arrow and page keys in it move the
// selection. Only the user's actions raise the signals: filling the list and
// selecting an entry from code raise none.
class SimpleCombo : public QWidget {
    Q_OBJECT
public:
    explicit SimpleCombo(QWidget* parent = nullptr);

    void setItems(const QStringList& items);
    int count() const;
    QString itemText(int index) const;
    // The selected entry, -1 for none (ItemIndex).
    int itemIndex() const;
    void setItemIndex(int index);
    QString text() const;
    void setItemHeight(int height);

    QLineEdit* editor() const { return edit_; }
    QListWidget* list() const { return list_; }
    // The edit line or the list has the input focus.
    bool focused() const;

signals:
    void clicked();        // an entry was chosen in the list (mouse or keys)
    void changed();        // after clicked(), or when the text was edited
    void doubleClicked();  // an entry was double-clicked

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onRowChanged(int row);

    QLineEdit* edit_;
    QListWidget* list_;
    int rowAtPress_ = -1;  // the selected entry when the mouse was last pressed in the list
    int editHeight_ = 21;
    bool fromCode_ = false;
};

}  // namespace velkaro
