#include "editor/MainPage.h"

MainPage::~MainPage() = default;
