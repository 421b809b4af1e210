/*
 * Fills the plain controls with their starting values: fixed times, empty texts and every check
 * box cleared.
 */
#include "app/settings_controls.h"

namespace app {

// A registry load leaves the end time at "17:20", the interval at "02:00" and the copy count
// empty.
PlainControls::PlainControls()
    : texts_{{TextControl::StartTime, "17:20"},    {TextControl::EndTime, "17:20"},
             {TextControl::RepeatInterval, "02:00"}, {TextControl::ServerFolder, ""},
             {TextControl::DatabaseAlias, ""},      {TextControl::Destinations, ""},
             {TextControl::CopiesToKeep, ""}},
      checks_{{CheckControl::Compress, false}, {CheckControl::CabinetFormat, false},
              {CheckControl::IncludeServerFiles, false}, {CheckControl::Verbose, false},
              {CheckControl::Active, false}} {}

}  // namespace app
