#pragma once
#include <QString>
#include <memory>

class QWidget;

namespace velkaro {

// The window's message boxes: a notice with an OK button, and a question
// answered yes or no. The window says every such thing through this, so a
// test answers it directly.
class Prompts {
public:
    enum class Icon { Warning, Critical };
    struct Message {
        Icon icon = Icon::Warning;
        QString title;
        QString text;
    };
    virtual ~Prompts() = default;
    // Shows the message until the user acknowledges it.
    virtual void Tell(QWidget* parent, const Message& message) = 0;
    // Asks with "Yes" (the default button) and "No"; true for yes.
    virtual bool Ask(QWidget* parent, const Message& question) = 0;
};

// Qt's message boxes, modal to the parent (application-modal without one).
std::unique_ptr<Prompts> CreateQtPrompts();

}  // namespace velkaro
