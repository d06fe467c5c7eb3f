#pragma once

#include "imagefiles/MetadataPrivacy.h"

// The export's choices a user makes in the save panel; Save uses them again.
struct ExportChoice
{
    float quality = 0.9f; // 0.0 "LOW" to 1.0 "HIGH"
    MetadataPrivacy privacy = MetadataPrivacy::KeepAll;
    bool keepPeople = false; // face regions and names stay though regions are painted
};
