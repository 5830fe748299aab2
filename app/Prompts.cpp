#include "app/Prompts.h"

#include <QMessageBox>

namespace velkaro {

namespace {

QMessageBox::Icon BoxIcon(Prompts::Icon icon) {
    return icon == Prompts::Icon::Critical ? QMessageBox::Critical : QMessageBox::Warning;
}

class QtPrompts final : public Prompts {
public:
    void Tell(QWidget* parent, const Message& m) override {
        QMessageBox box(BoxIcon(m.icon), m.title, m.text, QMessageBox::Ok, parent);
        box.exec();
    }
    bool Ask(QWidget* parent, const Message& m) override {
        QMessageBox box(BoxIcon(m.icon), m.title, m.text, QMessageBox::Yes | QMessageBox::No,
                        parent);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    }
};

}  // namespace

std::unique_ptr<Prompts> CreateQtPrompts() { return std::make_unique<QtPrompts>(); }

}  // namespace velkaro
