/*
 * Maps each item of the destination list to the place its copies go; every item is a local folder
 * for now.
 */
#include "app/destinations/destination.h"

#include "app/destinations/local_folder.h"

namespace app {

std::unique_ptr<Destination> DestinationFor(const std::string& item, WorkFolders& work) {
    return std::make_unique<LocalFolder>(item, work);
}

}  // namespace app
