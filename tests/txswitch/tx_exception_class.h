// Tells which class of the exception family was thrown.
#pragma once

#include <exception>
#include <string>

#include "core/exception.h"

// The family has no virtual members, so only a catch tells the class.
inline std::string ClassOf(std::exception_ptr thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const EmergencyStop&) {
    return "EmergencyStop";
  } catch (const InternalSensorError&) {
    return "InternalSensorError";
  } catch (const BadParameter&) {
    return "BadParameter";
  } catch (const Overheat&) {
    return "Overheat";
  } catch (const PowerSourceLowCapacity&) {
    return "PowerSourceLowCapacity";
  } catch (const PowerSourceLow&) {
    return "PowerSourceLow";
  } catch (const NotStableTransmission&) {
    return "NotStableTransmission";
  } catch (const NoContact&) {
    return "NoContact";
  } catch (const HighPowerLoss&) {
    return "HighPowerLoss";
  } catch (const TxChannelException&) {
    return "TxChannelException";
  } catch (const Exception&) {
    return "Exception";
  }
}
