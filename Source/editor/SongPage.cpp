#include "editor/SongPage.h"

SongPage::~SongPage() = default;
