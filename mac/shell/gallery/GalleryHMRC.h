#pragma once

#include "ui/MacThemeV2.h"

#include <memory>

class QWidget;

// The HMRC views for the gallery: the connect row in both states, the two cards and a button
// that opens the submission preview, over a connection fed canned HMRC replies (nothing
// leaves the machine, and the app's own Keychain items are never touched).
class GalleryHMRC final
{
public:
    GalleryHMRC();
    ~GalleryHMRC();
    GalleryHMRC(const GalleryHMRC&) = delete;
    GalleryHMRC& operator=(const GalleryHMRC&) = delete;

    QWidget* buildPane(ColorScheme scheme, QWidget* parent);

private:
    struct World;
    std::unique_ptr<World> m_world;
};
