/*
 * Publishes the most recently constructed frame through one file-local pointer.
 */
#include "core/cornice.h"

namespace {
Cornice* istanza = nullptr;
}

Cornice::Cornice() { istanza = this; }

Cornice::~Cornice()
{
    if (istanza == this)
        istanza = nullptr;
}

Cornice* Cornice::Istanza() { return istanza; }
