// The kit's provider: vendor "zevoran" with one video filter, "alive". It registers itself with the
// host when the library is loaded.
#pragma once

#include "Agora/ExtensionProvider.h"

namespace agora::rtc::extension {

class ZEVORANExtensionProvider : public ExtensionProvider {
public:
    void OnPreRegisterExtensions(std::vector<ExtensionMetaInfo>& extensions) override;
    const char* GetProviderName() override;
    void OnRegisterExtension(IExtension<VideoFrameData>* filter) override;

protected:
    ~ZEVORANExtensionProvider() override = default;
};

// The registration function the host runs once it takes providers: declares version 1.0.0 and,
// when the host has a control, registers one provider with it.
void register_zevoran_to_agora();

}  // namespace agora::rtc::extension
