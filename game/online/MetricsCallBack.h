// The script object "metrics" (class "Vor:Qelm_CMetricsCallBack"): the menus' door to the online
// services: metric settings and counts, service states, the store locator, advert banners and
// screens, and opening a web page in the storefront overlay. It holds no state of its own.
// Bounds kept: language below 9, platform below 5, region below 6, server configuration 0-2;
// store indices outside 0-9 are refused with the binding's argument error. OpenBrowser opens
// only http(s) addresses of the allowed hosts, lower-casing just the scheme and the host.
// Main thread only.
#pragma once

#include "engine/script/LuaClass.h"

class CMetricsCallBack : public CLuaClass<CMetricsCallBack> {
public:
    CMetricsCallBack() = default;
    CMetricsCallBack(const CMetricsCallBack&) = delete;
    CMetricsCallBack& operator=(const CMetricsCallBack&) = delete;

    static const char* LuaClassName() { return "Vor:Qelm_CMetricsCallBack"; }
    static const char* LuaGlobalName() { return "metrics"; }
    static const LuaMethodEntry<CMetricsCallBack>* LuaMethods();
    void Publish(IStack& stack) { Register(stack, this); }

    int Execute_FlushMetrics(IStack& stack);
    int Execute_GetGeocoding(IStack& stack);
    int Execute_GetLatestAdvert(IStack& stack);
    int Execute_GetStorePlaces(IStack& stack);
    int Execute_GetUniqueId(IStack& stack);
    int Execute_MakeTestClient(IStack& stack);
    int GetDefaultAdvertBanner(IStack& stack);
    int GetRandomAdvertBanner(IStack& stack);
    int GetAdvertScreenImage(IStack& stack);
    int GetAdvertScreenUrl(IStack& stack);
    int GetAnnnounceScreenImage(IStack& stack);
    int GetAnnnounceScreenUrl(IStack& stack);
    int GetExtrasScreenImage(IStack& stack);
    int GetExtrasScreenUrl(IStack& stack);
    int GetLanguage(IStack& stack);
    int GetMaxBufferedMetrics(IStack& stack);
    int GetNumAddresses(IStack& stack);
    int GetNumBufferedMetrics(IStack& stack);
    int GetNumMetricIds(IStack& stack);
    int GetOptOut(IStack& stack);
    int GetPlacesText(IStack& stack);
    int GetPlatform(IStack& stack);
    int GetRegion(IStack& stack);
    int GetSucceeded(IStack& stack);
    int IsConnectedLocator(IStack& stack);
    int IsConnectedSocial(IStack& stack);
    int IsGettingAdverts(IStack& stack);
    int GetStoreSearchText(IStack& stack);
    int GetStoreName(IStack& stack);
    int GetStoreAddress(IStack& stack);
    int GetStoreMap(IStack& stack);
    int GetStoreDistance(IStack& stack);
    int GetStoreTelephone(IStack& stack);
    int GetStoreUrl(IStack& stack);
    int PlacesResultsReady(IStack& stack);
    int PlacesReset(IStack& stack);
    int StoresDownloadActive(IStack& stack);
    int StoresDownloadFailed(IStack& stack);
    int StoresDownloadValid(IStack& stack);
    int OpenBrowser(IStack& stack);
    int GetServerConfig(IStack& stack);
    int SetServerConfig(IStack& stack);
    int SetLanguage(IStack& stack);
    int SetOptOut(IStack& stack);
    int SetPlatform(IStack& stack);
    int SetRegion(IStack& stack);
};
