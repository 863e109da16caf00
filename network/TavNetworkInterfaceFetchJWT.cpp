#include "network/TavNetworkInterfaceFetchJWT.h"

TavNetworkInterfaceFetchJWT::TavNetworkInterfaceFetchJWT(QObject* parent)
    : QObject(parent) {}

TavNetworkInterfaceFetchJWT::~TavNetworkInterfaceFetchJWT() = default;
