#pragma once
// The address and contact-data editors lay out their seven boxes alike:
// one under the other, 360 twips apart.
#include "editors/common/SchedaRecord.h"

inline SchedaRecord::Casella CasellaInColonna(int indice, const QString& campo, const QString& etichetta)
{
    return {.Indice = indice, .Campo = campo, .Etichetta = etichetta,
            .Box = {1440, 360.0 + 360 * indice, 3255, 285}};
}
