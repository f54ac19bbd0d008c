// File dialogs as screens of our own over the file system: open a file (of some extensions), save
// under a typed name, or pick a folder. The dialog lists the current folder (folders first, then the
// files it may choose), goes into a folder when its row is tapped and up with the ".." row, and ends
// with the chosen path or nothing (Cancel, Escape). A tap on a file chooses it; Open, or a second tap
// on it, opens it. It never leaves its root folder.
#pragma once

#include "platform/ui/ViewController.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform::ui {

class Button;
class Label;
class TableView;
class TextField;

enum class FileDialogMode { Open, Save, PickFolder };

class FileDialogController : public ViewController {
public:
    using Completion = std::function<void(const std::optional<std::filesystem::path>&)>;

    // `root` bounds where the dialog may go; it starts in `root` (or `start` when that lies inside).
    FileDialogController(FileDialogMode mode, std::filesystem::path root, Completion completion);
    // Files with these extensions ("mid", "wav"; any case) are shown for Open and Save; none: all.
    void setExtensions(std::vector<std::string> extensions) { m_extensions = std::move(extensions); }
    void setSuggestedName(const std::string& name) { m_suggested = name; }
    void setStartFolder(const std::filesystem::path& folder);

    const std::filesystem::path& currentFolder() const { return m_folder; }
    // The rows shown: ".." first (below the root), then folders ("name/"), then files.
    const std::vector<std::string>& entries() const { return m_entries; }
    // What tapping a row does: enters a folder, goes up, or chooses a file (opened when it was chosen
    // already).
    void activateEntry(std::size_t index);
    // The confirm button (Open, Save or Choose): ends with the selected file, the typed name in the
    // current folder, or the current folder. A Save name must be a plain file name.
    bool confirm();
    void cancel();
    TextField* nameField() const { return m_name.get(); }
    TableView& table() const { return *m_table; }

    void loadView() override;
    // Escape cancels.
    bool escapePressed() override {
        cancel();
        return true;
    }

    // Names a user may not save under: empty, "." or "..", or with a path separator or control byte.
    static bool isPlainFileName(const std::string& name);

private:
    class Rows;
    void reload_();
    bool accepts_(const std::filesystem::path& file) const;
    void updateConfirm_();
    void finish_(const std::optional<std::filesystem::path>& result);

    FileDialogMode m_mode;
    std::filesystem::path m_root;
    std::filesystem::path m_folder;
    Completion m_completion;
    std::vector<std::string> m_extensions;
    std::string m_suggested;
    std::vector<std::string> m_entries;
    std::optional<std::size_t> m_selectedFile;
    std::shared_ptr<Rows> m_rows;
    std::shared_ptr<TableView> m_table;
    std::shared_ptr<Label> m_path;
    std::shared_ptr<TextField> m_name;
    std::shared_ptr<Button> m_confirm;
    std::shared_ptr<Button> m_cancel;
    bool m_finished = false;
};

} // namespace orvane::platform::ui
