/*
 * Turns a data packet into a nested variant array and back, checking the shape on the way back.
 * TAppServerProvider fetches a packet by provider name through a callback. That callback either
 * calls the automation method on the application server or is supplied by the client. GetData runs
 * the callback once per call and converts its reply.
 */
#include "platform/data/RemoteProvider.h"

#include "platform/core/Automation.h"
#include "platform/core/SysUtils.h"

Variant DataPacketToVariant(const TDataPacket& packet)
{
    Variant defs = VarArrayCreate({0, static_cast<int>(packet.FieldDefs.size()) - 1});
    for (std::size_t i = 0; i < packet.FieldDefs.size(); ++i) {
        const TFieldDef& d = packet.FieldDefs[i];
        defs[static_cast<int>(i)] =
            VarArrayOf({Variant(d.Name), Variant(static_cast<int>(d.DataType)), Variant(d.Size), Variant(d.Required)});
    }
    Variant result = VarArrayCreate({0, 1});
    result[0] = defs;
    result[1] = packet.Rows;
    return result;
}

TDataPacket DataPacketFromVariant(const Variant& value)
{
    // The reply must be one-dimensional with exactly two elements, at any low bound. An array 1..2
    // passes, with the definitions at 1 and the rows at 2.
    if (VarArrayDimCount(value) != 1 || VarArrayHighBound(value, 1) - VarArrayLowBound(value, 1) != 1)
        throw EDatabaseError("The provider's reply is no data packet");
    const int low = VarArrayLowBound(value, 1);
    const Variant& defs = value[low];
    TDataPacket packet;
    if (VarArrayDimCount(defs) != 1) throw EDatabaseError("The data packet holds no field definitions");
    for (int i = VarArrayLowBound(defs, 1); i <= VarArrayHighBound(defs, 1); ++i) {
        const Variant& d = defs[i];
        // Each definition needs exactly four elements, read relative to its own low bound.
        if (VarArrayDimCount(d) != 1 || VarArrayHighBound(d, 1) - VarArrayLowBound(d, 1) != 3)
            throw EDatabaseError("Field definition " + IntToStr(i) + " of the data packet is malformed");
        const int b = VarArrayLowBound(d, 1);
        const int type = d[b + 1].AsInteger();
        // Type numbers outside the ftUnknown..ftMemo range are refused rather than cast.
        if (type < static_cast<int>(TFieldType::ftUnknown) || type > static_cast<int>(TFieldType::ftMemo))
            throw EDatabaseError("Field '" + d[b].AsString() + "' of the data packet has an unknown type");
        packet.FieldDefs.push_back({d[b].AsString(), static_cast<TFieldType>(type), d[b + 2].AsInteger(), d[b + 3].AsBoolean()});
    }
    // The rows are taken as they are, without checks against the definitions.
    packet.Rows = value[low + 1];
    return packet;
}

TAppServerProvider::TAppServerProvider(std::function<Variant()> AppServer, std::string ProviderName)
    : FProviderName(std::move(ProviderName))
{
    // With an empty AppServer the callback stays empty and GetData raises.
    if (AppServer)
        FGetProviderData = [server = std::move(AppServer)](const std::string& provider) {
            std::vector<Variant> args{Variant(provider)};
            // The server object is fetched anew on every call, so each opening asks the connection
            // for it again.
            return OleInvoke(server(), AppServerProviderMethod, args);
        };
}

TAppServerProvider::TAppServerProvider(std::string ProviderName,
                                       std::function<Variant(const std::string&)> GetProviderData)
    : FGetProviderData(std::move(GetProviderData)), FProviderName(std::move(ProviderName))
{
}

TDataPacket TAppServerProvider::GetData()
{
    if (!FGetProviderData) throw EDatabaseError("The provider '" + FProviderName + "' has no application server");
    return DataPacketFromVariant(FGetProviderData(FProviderName));
}
