#pragma once
// The host's dialogs: open/save and the message box.
#include <string>
#include <vector>

namespace kit {

// Host open/save dialog. The window supplies the chooser (a real dialog);
// tests script it. A choice of several files reads back as the folder, then
// for each file a null character and its name.
class FileChooser {
public:
    struct Request {
        bool save = false;
        bool multiSelect = false;
        std::string initDir;
        std::string filter;  // "Description|*.a;*.b"
    };
    virtual ~FileChooser() = default;
    // The chosen full paths, in the dialog's order; empty when cancelled.
    virtual std::vector<std::string> choose(const Request& r) = 0;
};

class FileDialog {
public:
    explicit FileDialog(FileChooser* chooser = nullptr) : chooser_(chooser) {}
    void setChooser(FileChooser* c) { chooser_ = c; }
    std::string initDir, filter, fileName;
    bool multiSelect = true;
    // False when cancelled (fileName is then empty).
    bool showOpen();
    bool showSave();

private:
    bool show(bool save);
    FileChooser* chooser_;
};

// Host message box: tells the user that something they asked for was not
// done. The window supplies the teller (a warning over the window); tests
// script it. Without one the message is shown nowhere.
class MessageTeller {
public:
    virtual ~MessageTeller() = default;
    virtual void tell(const std::string& text) = 0;
};

class MessageBox {
public:
    explicit MessageBox(MessageTeller* teller = nullptr) : teller_(teller) {}
    void show(const std::string& text) {
        if (teller_) teller_->tell(text);
    }

private:
    MessageTeller* teller_;
};

}  // namespace kit
