#pragma once
// TfrmBaseOpt: the option form with run modes, background submission and
// periodic schedules, between the generic form and the batch form.
#include <string>

#include "forms/BaseGene.h"

class TfrmBaseOpt : public TfrmBaseGene {
    ORVANE_CLASS_INFO
public:
    explicit TfrmBaseOpt(TComponent* AOwner);

    // The job queue's application server class.
    void ConfigureConnection(TSocketConnection& Connection) override;

    // The computer's network name (at most 15 characters), "Unknown" when
    // the system cannot supply it; sent with direct runs.
    std::string GetLocalComputerName() const;
};
