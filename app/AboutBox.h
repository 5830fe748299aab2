#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class QFrame;

namespace velkaro {

// "О программе": the program's name, version and credits. Created hidden at
// start-up and shown without being modal; OK and the frame's close button
// hide it again.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QFrame* Panel1 = nullptr;
    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Comments = nullptr;
    QPushButton* OKButton = nullptr;

    // Shows the box, or brings it to the front when it is open.
    void ShowInFront();

public slots:
    void OKButtonClick();

protected:
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace velkaro
