#include "app/FileDialogs.h"

#include <QFileDialog>

namespace velkaro {

namespace {

class QtFileDialogs final : public FileDialogs {
public:
    std::optional<QString> Save(QWidget* parent, const Request& r) override {
        return Run(parent, r, QFileDialog::AcceptSave);
    }
    std::optional<QString> Open(QWidget* parent, const Request& r) override {
        return Run(parent, r, QFileDialog::AcceptOpen);
    }

private:
    static std::optional<QString> Run(QWidget* parent, const Request& r, QFileDialog::AcceptMode mode) {
        QFileDialog dialog(parent, r.title);
        dialog.setAcceptMode(mode);
        // The open dialog takes names that do not exist; the load reports them.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(r.filter);
        dialog.setDefaultSuffix(r.defaultSuffix);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, mode != QFileDialog::AcceptSave);
        if (!r.fileName.isEmpty()) dialog.selectFile(r.fileName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().first();
    }
};

}  // namespace

std::unique_ptr<FileDialogs> CreateQtFileDialogs() { return std::make_unique<QtFileDialogs>(); }

}  // namespace velkaro
