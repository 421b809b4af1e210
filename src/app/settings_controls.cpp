#include "app/settings_controls.h"

namespace app {

PlainControls::PlainControls()
    : texts_{{TextControl::EdHora, "17:20"}, {TextControl::edHora1, "17:20"}, {TextControl::edIntervalo, "02:00"},
             {TextControl::EdBrok, ""},      {TextControl::CbBD, ""},         {TextControl::EdDestino, ""},
             {TextControl::edArmazenar, ""}},
      checks_{{CheckControl::ckComp, false}, {CheckControl::rbCab, false}, {CheckControl::ckLogs, false},
              {CheckControl::ckVerb, false}, {CheckControl::ckActv, false}} {}

}  // namespace app
