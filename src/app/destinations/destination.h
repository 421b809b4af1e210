#pragma once
// A place the run's result is copied to and its old copies pruned from, named by one item of
// "Destino:". The run knows only this interface: another kind of place is one more class behind it
// and one more case in DestinationFor.

#include <memory>
#include <string>
#include <vector>

#include "app/run/work_folders.h"

namespace app {

class Destination {
public:
    virtual ~Destination() = default;
    // The item's file name, which its dated copies are named after ("BASE.GBK").
    virtual std::string Name() const = 0;
    // The full name of a file there, as messages give it.
    virtual std::string Where(const std::string& name) const = 0;
    // Puts a copy of file there under name. The copy appears only complete; an earlier file of that
    // name is replaced then, never written over. Throws platform::Error.
    virtual void Put(const std::string& file, const std::string& name) = 0;
    // The names that may be the tool's dated copies there, in any order (the pruning orders them by
    // their stamps): only the user's own plain files, never a folder, a link or another user's file.
    virtual std::vector<std::string> ListCopies() const = 0;
    // False when the file could not be deleted.
    virtual bool Remove(const std::string& name) = 0;
};

// The destination an item of "Destino:" names; copies are made through the run's work folders.
std::unique_ptr<Destination> DestinationFor(const std::string& item, WorkFolders& work);

}  // namespace app
